#pragma once

#include "support/TestEnv.h"

#include "video/VideoSites.h"

#include "SimServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Runs the event loop until Done, for at most 60 s (the web engine starts its processes on first use,
// slowly under the sanitizers); the answer says whether Done came.
inline bool WaitFor(const std::function<bool()>& Done, int Ms = 60000) {
    QDeadlineTimer deadline(Ms);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// A test with tolvo-sim serving a home site from a folder of the test's own pages (or the
// repository's site), set up as the program's home site and video site.
class TVideoSimTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ASSERT_TRUE(FSite.isValid());
        ASSERT_TRUE(QDir(FSite.path()).mkpath(QStringLiteral("tolvo")));
    }
    void TearDown() override {
        if (FSim) FSim->Stop();
        FSim.reset();
        ResetVideoSites();
        TTolvoTest::TearDown();
    }

    // Puts a page into the test's site folder.
    void AddPage(const QString& Name, const QByteArray& Content) {
        QFile file(FSite.filePath(QStringLiteral("tolvo/") + Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }

    // Starts the simulator; OwnSite: serve the test's pages instead of the repository's site.
    void StartSim(bool OwnSite) {
        TSimConfig config;
        config.Clock = FClock.get();
        config.Log = [](const QString&) {};
        if (OwnSite) config.SiteDir = FSite.filePath(QStringLiteral("tolvo"));
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
        SetVideoSites({FSim->BaseURL(), FSim->BaseURL()});
    }

    // The page Name of the home site; OtherOrigin: the same page under another origin
    // (localhost instead of 127.0.0.1).
    QString PageURL(const QString& Name, bool OtherOrigin = false) const {
        QString base = FSim->BaseURL();
        if (OtherOrigin) base.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        return base + QStringLiteral("tolvo/") + Name;
    }

    QTemporaryDir FSite;
    std::unique_ptr<TSimServer> FSim;
};
