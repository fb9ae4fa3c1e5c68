/*
 * Gives simulator tests a fixture that starts a TSimServer on the test's fake clock and a free
 * port, collects its log lines, and builds request paths in the live service's form. StartSim must
 * run before the helpers that read FSim. TearDown stops the server before the base class
 * uninstalls the clock.
 */
#pragma once

#include "support/TestEnv.h"

#include "MonitorImage.h"
#include "SimServer.h"

#include "core/DateTimeUtils.h"

#include <QImage>
#include <QString>

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A simulator on a free loopback port, driven by the test's fake clock (2026-12-13 12:00:00 at the
// start, so StartTime is that second).
class TSimTest : public TTolvoTest {
protected:
    void TearDown() override {
        // The server goes first, while the fake clock it was given still exists.
        FSim.reset();
        TTolvoTest::TearDown();
    }

    TSimServer& StartSim(TSimConfig Config = {}) {
        Config.Clock = FClock.get();
        // Port 0 lets the server pick a free port; Port() reports the real one.
        Config.Port = 0;
        // Appends take FLogLock, and tests take the same lock before reading FLogLines.
        Config.Log = [this](const QString& Line) {
            std::lock_guard lock(FLogLock);
            FLogLines.push_back(Line);
        };
        // A second call replaces the running simulator, and the reference from the first call no
        // longer refers to it.
        FSim = std::make_unique<TSimServer>(std::move(Config));
        EXPECT_TRUE(FSim->Start());
        return *FSim;
    }

    // The fake clock Ms milliseconds after the simulator's start.
    void SetClockAfterStart(double Ms) { FClock->Set(IncMilliSecond(FSim->StartTime(), Ms)); }
    // Counts whole seconds from the simulator's start; 5 gives 12:00:05 with the default clock.
    TDateTime SecondAfterStart(int Seconds) const { return IncSecond(FSim->StartTime(), Seconds); }

    httplib::Client Client() const {
        // A fresh client for every request, with 5 s connection and read timeouts.
        httplib::Client client("127.0.0.1", FSim->Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client;
    }
    httplib::Result Get(const std::string& Path, const httplib::Headers& Headers = {}) const {
        return Client().Get(Path.c_str(), Headers);
    }
    httplib::Result Head(const std::string& Path) const { return Client().Head(Path.c_str()); }

    static std::string ImagePath(TKyoshinIndex Kind, TDateTime Second, bool LongPeriodTemplate = false) {
        const QString kind = KyoshinIndexURLText(Kind);
        const QString path =
            QStringLiteral("%1data/map_img/RealTimeImg/%2/%3/%4.%2.gif")
                .arg(LongPeriodTemplate ? QStringLiteral("/monitor/data/") : QStringLiteral("/"), kind,
                     FormatDateTime(QStringLiteral("yyyymmdd"), Second),
                     FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Second));
        return path.toStdString();
    }
    static std::string EEWPath(TDateTime Second, int Count = 0) {
        // The jQuery%2 query carries Count, for example ?jQuery0.
        return QStringLiteral("/webservice/hypo/eew/%1.json?jQuery%2")
            .arg(FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Second))
            .arg(Count)
            .toStdString();
    }

    static QImage DecodeGif(const std::string& Body) {
        return QImage::fromData(QByteArray::fromStdString(Body), "GIF")
            .convertToFormat(QImage::Format_ARGB32);
    }

    std::unique_ptr<TSimServer> FSim;
    std::mutex FLogLock;
    std::vector<QString> FLogLines;
};
