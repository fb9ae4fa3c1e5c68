#pragma once

#include "support/TestEnv.h"

#include "info/JmaTypes.h"

#include <QFile>
#include <QString>

// A test with the JMA tables and hand-over lists as the view controller sets them up.
class TJmaTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetJmaState();
        LoadTsunamiAreaTable();
        CreateTsunamiBlockTable();
        CreateJmaLists();
    }
    void TearDown() override {
        ResetJmaState();
        TTolvoTest::TearDown();
    }

    static QString Fixture(const QString& Relative) {
        QFile f(FixturesDir() + QStringLiteral("/jma/") + Relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
