/*
 * Drives the folder watcher. It pairs each new .gif or .mp4 with the .txt of the same name and
 * queues the text and the file name on TwitterBotQueue for posting. Files are stamped relative to
 * a fake clock, so the tests decide what a scan counts as new, as too old, or as not newer than
 * the last scan. DoNow runs one scan and Start runs the thread. The queue exists only between
 * SetUp and TearDown.
 */
#include "support/TestEnv.h"

#include "info/JmaMonitor.h"
#include "posting/TwitterTypes.h"

#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <thread>

class TJmaMonitorTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FFolder = FHome.path() + QStringLiteral("/GifCapture");
        QDir().mkpath(FFolder);
        TwitterBotQueue = std::make_unique<TThreadList<TTwitterBotRec>>();
    }
    void TearDown() override {
        TwitterBotQueue.reset();
        TTolvoTest::TearDown();
    }

    // A file written AgeSec seconds before the fake clock's now.
    QString Write(const QString& Name, const QByteArray& Data, double AgeSec = 0) const {
        const QString path = FFolder + QLatin1Char('/') + Name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(Data);
        file.flush();
        const TDateTime at = IncSecond(FClock->Now(), -AgeSec);
        // Converts the fake clock's TDateTime, taken as Japan time (hence minus 9/24 of a day),
        // into UTC epoch milliseconds for the file's modification time.
        const qint64 ms = static_cast<qint64>((at - 25569.0 - 9.0 / 24.0) * 86400000.0);
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QFileDevice::FileModificationTime);
        return path;
    }

    QStringList Posted() {
        QStringList out;
        // Drains the queue, giving each post as text|file name, so a later call sees only newer
        // posts.
        while (auto rec = TwitterBotQueue->Pop())
            out.append(rec->AText + QLatin1Char('|') + QFileInfo(rec->ImageFilename).fileName());
        return out;
    }

    QString FFolder;
};

TEST_F(TJmaMonitorTest, NewPairsArePostedOnce) {
    TJmaMonitor monitor(FFolder);
    FClock->AdvanceMs(10000);
    Write(QStringLiteral("a.gif"), "GIF89a");
    Write(QStringLiteral("a.txt"), "\xEF\xBB\xBF  地震の動き \r\n");
    Write(QStringLiteral("b.mp4"), "mp4");
    Write(QStringLiteral("b.txt"), "video");
    Write(QStringLiteral("C.GIF"), "GIF89a"); // capitals: never considered
    Write(QStringLiteral("C.txt"), "caps");
    Write(QStringLiteral("old.gif"), "GIF89a", 300); // older than 4 minutes
    Write(QStringLiteral("old.txt"), "old", 300);
    monitor.DoNow();
    // Only a and b come out, and the text of a loses its byte order mark and the blanks around it.
    EXPECT_EQ(Posted(), (QStringList{QStringLiteral("地震の動き|a.gif"), QStringLiteral("video|b.mp4")}));
    // Touched again later: handled files are never posted twice.
    FClock->AdvanceMs(60000);
    // A newer stamp on a picture already posted does not post it again; the log holds a GifFile=
    // line.
    Write(QStringLiteral("a.gif"), "GIF89a-again");
    monitor.DoNow();
    EXPECT_TRUE(Posted().isEmpty());
    EXPECT_TRUE(ReadLog(LogFileName(TLogType::ltTwitter)).contains(QLatin1String("GifFile=")));
}

TEST_F(TJmaMonitorTest, FilesNotNewerThanTheLastScanAreLeft) {
    TJmaMonitor monitor(FFolder);
    FClock->AdvanceMs(5000);
    monitor.DoNow();
    Write(QStringLiteral("late.gif"), "GIF89a", 10); // stamped before the scan that just ran
    Write(QStringLiteral("late.txt"), "late", 10);
    FClock->AdvanceMs(1000);
    // The second scan ignores files stamped 10 s back, which is before the first scan at 5 s.
    monitor.DoNow();
    EXPECT_TRUE(Posted().isEmpty());
}

TEST_F(TJmaMonitorTest, TextWrittenAfterThePictureStillPosts) {
    // The helper writes the picture first and its text right after; a scan in between must not lose
    // the post.
    TJmaMonitor monitor(FFolder);
    FClock->AdvanceMs(5000);
    Write(QStringLiteral("pair.gif"), "GIF89a");
    // The picture without its text is held, not dropped, until the text appears a minute later.
    monitor.DoNow();
    EXPECT_TRUE(Posted().isEmpty());
    FClock->AdvanceMs(60000);
    Write(QStringLiteral("pair.txt"), "遅れて書かれた本文");
    monitor.DoNow();
    EXPECT_EQ(Posted(), QStringList{QStringLiteral("遅れて書かれた本文|pair.gif")});
}

TEST_F(TJmaMonitorTest, BlankTextIsGivenUpAfterFourMinutes) {
    TJmaMonitor monitor(FFolder);
    FClock->AdvanceMs(5000);
    Write(QStringLiteral("blank.gif"), "GIF89a");
    Write(QStringLiteral("blank.txt"), " \r\n\t ");
    monitor.DoNow();
    // At 241 s the picture is past the 240 s limit while its text is still blank, so it is given
    // up and logged. Text filled in afterwards no longer posts it.
    FClock->AdvanceMs(241000);
    monitor.DoNow(); // too old now: given up
    Write(QStringLiteral("blank.txt"), "filled in too late");
    FClock->AdvanceMs(1000);
    monitor.DoNow();
    EXPECT_TRUE(Posted().isEmpty());
    EXPECT_TRUE(ReadLog(LogFileName(TLogType::ltTwitter)).contains(QLatin1String("not posted")));
}

TEST_F(TJmaMonitorTest, MissingFolderDisablesTheWatcherForTheRun) {
    const QString later = FHome.path() + QStringLiteral("/NotYet");
    TJmaMonitor monitor(later);
    // The folder is checked when the watcher is built; creating it afterwards does not enable it.
    EXPECT_FALSE(monitor.Enabled());
    QDir().mkpath(later);
    QFile gif(later + QStringLiteral("/x.gif"));
    gif.open(QIODevice::WriteOnly);
    QFile txt(later + QStringLiteral("/x.txt"));
    txt.open(QIODevice::WriteOnly);
    txt.write("text");
    txt.close();
    monitor.Start();
    monitor.DoNow();
    EXPECT_TRUE(Posted().isEmpty());
}

TEST_F(TJmaMonitorTest, ThreadScansTwoMinutesAfterCreation) {
    TJmaMonitor monitor(FFolder);
    // The first scan is due 120 s after creation, and the clock reaches 121 s only after the files
    // are written.
    EXPECT_NEAR(monitor.NextTime(), IncSecond(FClock->Now(), 120), OneMillisecond);
    monitor.Start();
    FClock->AdvanceMs(110000);
    Write(QStringLiteral("t.gif"), "GIF89a");
    Write(QStringLiteral("t.txt"), "threaded");
    FClock->AdvanceMs(11000);
    // The thread notices the clock within its 100 ms turn; wait for its work, not for a time.
    for (int i = 0; i < 500 && TwitterBotQueue->Count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    monitor.Terminate();
    EXPECT_EQ(Posted(), QStringList{QStringLiteral("threaded|t.gif")});
}
