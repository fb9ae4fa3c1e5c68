#pragma once

#include "support/TestEnv.h"

#include "info/JmaTypes.h"

#include "SimServer.h"

#include "core/ReferenceData.h"
#include "core/SharedQueues.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

// A test against tolvo-sim's JMA documents: the area table and the time slider's queue, the simulator
// stopped after the windows of the test (ReleaseViews) are gone.
class TJmaSimTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetJmaState();
        LoadAreaCodeList();
        SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
    }
    void TearDown() override {
        ReleaseViews();
        if (FSim) FSim->Stop();
        FSim.reset();
        SliderHistQueue.reset();
        ResetReferenceData();
        ResetJmaState();
        TTolvoTest::TearDown();
    }
    virtual void ReleaseViews() {}

    // Runs the event loop until Done, for at most 30 s.
    static bool WaitFor(const std::function<bool()>& Done) {
        for (int i = 0; i < 3000 && !Done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Done();
    }

    std::unique_ptr<TSimServer> FSim;
};
