/*
 * Checks the platform layer. It limits window raising and monitor wake-ups to once per three
 * minutes of the fixture clock. It starts helper programs without a shell and ends only those it
 * started, and it opens outside text only as web addresses. It also covers screen scale, window
 * capture, folder layout and resource lookups. Window tests share one shown QWindow that SetUp
 * registers as the main window and TearDown unregisters. Process tests start real programs, so
 * they poll real time with WaitFor and read /proc to tell whether a helper has ended.
 */
#include "core/AppState.h"
#include "core/Folders.h"
#include "core/Platform.h"
#include "support/TestEnv.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QThread>
#include <QWindow>

#include <csignal>

#include <unistd.h>

// Stands in for the desktop's handlers: records every address handed to them.
class TUrlCatcher final : public QObject {
    Q_OBJECT
public:
    // Every URL the handlers received, in order; tests clear it before each case.
    QList<QUrl> Seen;
public slots:
    // QDesktopServices::setUrlHandler calls this by name, so it must stay a slot with this exact
    // QUrl signature.
    void Catch(const QUrl& Url) { Seen.append(Url); }
};

namespace {

// Waits for something another process does; those are real processes, so real time passes.
template <typename Pred> bool WaitFor(Pred Done)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms for at most ten seconds of wall time; false means the condition never
    // held.
    while (timer.elapsed() < 10000) {
        if (Done())
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool ProcessGone(qint64 Pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    // A missing stat file means no such process, which counts as gone.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold ')', so the state letter is found after the
    // last ')' and one space.
    const qsizetype close = text.lastIndexOf(')');
    // A zombie stays listed until its parent collects it, yet it has already exited.
    return close > 0 && text.mid(close + 2, 1) == "Z"; // a zombie has ended
}

class PlatformTest : public TTolvoTest {
protected:
    void SetUp() override
    {
        TTolvoTest::SetUp();
        ResetPlatformState();
        FWindow.resize(200, 100);
        FWindow.show();
        // Registered so that StayOnTop, MainFormDisplayRect and GetScreenScale act on this window.
        SetMainWindowHandle(&FWindow);
    }
    void TearDown() override
    {
        // Unregistered before the member window is destroyed with the fixture, so no stale pointer
        // is left behind.
        SetMainWindowHandle(nullptr);
        TTolvoTest::TearDown();
    }
    // Staying on top is read from the window's flags, the only effect of StayOnTop these tests
    // check.
    bool OnTop() const { return FWindow.flags().testFlag(Qt::WindowStaysOnTopHint); }

    QWindow FWindow;
};

TEST_F(PlatformTest, BringingToFrontIsLimitedToOncePerThreeMinutes)
{
    // The first raise happens at the fixture's starting time and starts the three-minute wait.
    StayOnTop(true);
    EXPECT_TRUE(OnTop());
    StayOnTop(true); // same state: nothing happens
    EXPECT_TRUE(OnTop());
    StayOnTop(false);
    EXPECT_FALSE(OnTop());

    // Now 179 s have passed since the raise, one second short of 180, so the next raise is
    // refused.
    FClock->AdvanceMs(179000);
    StayOnTop(true);
    EXPECT_FALSE(OnTop()) << "raised less than 3 minutes ago";
    // Lowering is allowed at any time and makes the next call a change of state again.
    StayOnTop(false);
    // The clock now stands exactly 180 s after the first raise, which is enough.
    FClock->AdvanceMs(1000);
    StayOnTop(true);
    EXPECT_TRUE(OnTop());
}

TEST_F(PlatformTest, WakeMonitorLogsAtMostOncePerThreeMinutes)
{
    WakeMonitor();
    // A second wake at the same moment is not logged.
    WakeMonitor();
    // Exactly 180 s later a wake is logged again, so the full three minutes count as passed.
    FClock->AdvanceMs(180000);
    WakeMonitor();
    // The empty source leaves "-: " straight after the stamp.
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoInfo.log")),
              QStringLiteral("2026/12/13 12:00:00-: Monitor On\r\n2026/12/13 12:03:00-: Monitor On\r\n"));
}

TEST_F(PlatformTest, HelperParametersNeverReachAShell)
{
    const QString dir = FHome.path();
    // The parameter text is split like a command line. The quoted part becomes one argument
    // holding a space, and "$(id);b" reaches touch as literal text.
    const qint64 pid = ExecuteExeFile(QStringLiteral("/usr/bin/touch"),
                                      QStringLiteral("\"%1/with space\" %1/a$(id);b").arg(dir));
    ASSERT_GT(pid, 0);
    // touch creates its arguments in order, so waiting for the second file also covers the first.
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(dir + QStringLiteral("/a$(id);b")); }));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/with space")));
    // Exactly two files show that no shell expansion created anything else.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
}

TEST_F(PlatformTest, HelperStartedByHandleCanBeEnded)
{
    const qint64 pid = ExecuteExeFile(QStringLiteral("/bin/sleep"), QStringLiteral("30"));
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ProcessGone(pid));
    CloseAppWithHandle(pid);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid); }));
    // A zero handle is ignored without a signal.
    CloseAppWithHandle(0); // ignored
    // A program that does not exist gives handle 0 and an error line with this source prefix.
    EXPECT_EQ(ExecuteExeFile(FHome.filePath(QStringLiteral("missing")), QString()), 0);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("(MiscPlatformUnit)ExecuteExeFile: ")));
}

// Only the helper we started can be ended through its handle: another process's id, or a value
// whose low 32 bits name this very test process, signals nothing.
TEST_F(PlatformTest, OnlyOurOwnHelpersAreEnded)
{
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    const qint64 otherPid = other.processId();
    // A process started by QProcess, not by ExecuteExeFile, must survive and is logged as not
    // ours.
    CloseAppWithHandle(otherPid);
    // This value's low 32 bits equal this test's own pid, so it must not be narrowed and
    // signalled.
    CloseAppWithHandle((qint64(1) << 32) + ::getpid()); // was cast to our own pid
    CloseAppWithHandle(-1);
    EXPECT_FALSE(ProcessGone(otherPid));
    // There are three refusals: the other process, the value above 32 bits and -1.
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")).count(QStringLiteral("is not a helper this program started")), 3);
    other.kill();
    other.waitForFinished();

    const qint64 helper = ExecuteExeFile(QStringLiteral("/bin/sleep"), QStringLiteral("30"));
    ASSERT_GT(helper, 0);
    CloseAppWithHandle(helper);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(helper); }));
    // Once ended, the handle is no longer ours, so this call is refused and logged a fourth time.
    CloseAppWithHandle(helper); // a second time: no longer ours
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")).count(QStringLiteral("is not a helper this program started")), 4);
}

// Links from outside (news, pages) open only as web addresses.
TEST_F(PlatformTest, TextFromOutsideOpensOnlyWebAddresses)
{
    TUrlCatcher catcher;
    // All six schemes go to the catcher, so whatever ExecuteFile decides, nothing reaches the real
    // desktop.
    for (const char* scheme : {"http", "https", "file", "javascript", "ftp", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Catch");
    const struct {
        const char* Text;
        bool Opened;
    } cases[] = {
        {"https://example.jp/news/1", true},
        {"HTTP://example.jp/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.jp/x", false},
        {"smb://host/share", false},
        {"http:///no-host", false},
        {"", false},
    };
    // Only http and https with a host are opened, in any letter case. File URLs, bare paths, other
    // schemes, a URL without a host and empty text are refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        catcher.Seen.clear();
        // osOutside marks text from outside, which gets the web-only check.
        ExecuteFile(QString::fromUtf8(c.Text), TOpenSource::osOutside);
        EXPECT_EQ(catcher.Seen.size(), c.Opened ? 1 : 0);
    }
    // Our own files and folders still open as before.
    catcher.Seen.clear();
    // With the default source, a local folder path still opens, as a file URL.
    ExecuteFile(FHome.path());
    ASSERT_EQ(catcher.Seen.size(), 1);
    EXPECT_EQ(catcher.Seen[0].scheme(), QStringLiteral("file"));
    for (const char* scheme : {"http", "https", "file", "javascript", "ftp", "smb"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // One line is logged per refused case, seven of the nine above; the local folder adds none.
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")).count(QStringLiteral("not a web address")), 7);
}

TEST_F(PlatformTest, ScaleIsOneUntilReadyAndDisplayRectHoldsTheWindow)
{
    // Until AppReady is set the scale is 1, whatever the screen.
    EXPECT_FLOAT_EQ(GetScreenScale(), 1.0f);
    AppReady = true;
    // Once ready, the scale is the main window's device pixel ratio.
    EXPECT_FLOAT_EQ(GetScreenScale(), static_cast<float>(FWindow.devicePixelRatio()));
    const TRect r = MainFormDisplayRect();
    EXPECT_FALSE(r.IsEmpty());
    // Far off every screen the window shares no area with a display, so the rect is empty.
    FWindow.setPosition(-100000, -100000);
    EXPECT_TRUE(MainFormDisplayRect().IsEmpty());
}

TEST_F(PlatformTest, CaptureUsesTheRendererOfTheMainWindow)
{
    QImage shot(QSize(40, 30), QImage::Format_RGB32);
    shot.fill(Qt::red);
    // The renderer's image replaces the bitmap, so its 40×30 size wins over the 5×5 start.
    SetMainWindowRenderer([&] { return shot; });
    QImage bitmap(5, 5, QImage::Format_ARGB32);
    CaptureWindow(&FWindow, bitmap);
    EXPECT_EQ(bitmap.size(), QSize(40, 30));
    // The bitmap keeps its ARGB32 format, converted from the renderer's RGB32, so red reads as
    // opaque 0xFFFF0000.
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
    EXPECT_EQ(bitmap.pixel(3, 3), 0xFFFF0000u);
    SetMainWindowRenderer(nullptr);
    // With neither a renderer nor a window, the bitmap is emptied instead of keeping the earlier
    // capture.
    CaptureWindow(nullptr, bitmap);
    EXPECT_EQ(bitmap.width(), 0);
}

TEST(PlatformInfo, VersionTitleAndFonts)
{
    QString text;
    EXPECT_EQ(GetVersionInfo(text), 1);
    EXPECT_EQ(text, QStringLiteral("1.0.0.1"));
#if defined(Q_PROCESSOR_X86_64)
    EXPECT_EQ(AppTitle(), QStringLiteral("Tolvo(x64)"));
#endif
    QStringList fonts{QStringLiteral("stale")};
    // The list is cleared before it is filled, comes back sorted, and holds no name starting with
    // '@'.
    CollectFonts(fonts);
    EXPECT_FALSE(fonts.contains(QStringLiteral("stale")));
    QStringList sorted = fonts;
    sorted.sort();
    EXPECT_EQ(fonts, sorted);
    for (const QString& f : fonts)
        EXPECT_FALSE(f.startsWith(u'@'));
}

class FoldersTest : public TTolvoTest {};

TEST_F(FoldersTest, InitFolderCreatesTheWorkingFolders)
{
    AppDir = FHome.filePath(QStringLiteral("home"));
    // Creates the capture, live image and debug folders under AppDir.
    InitFolder();
    for (const QString& dir : {CaptureDir, LiveImagesDir, DebugDir})
        EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    // Sounds come from AppDir only while ShareDir is empty.
    EXPECT_EQ(SoundDir, AppDir + QStringLiteral("/Sound")) << "without a share folder, sounds are in AppDir";
    ShareDir = QStringLiteral("/usr/share/tolvo");
    // With a share folder, sounds move there but captures stay under AppDir.
    InitFolder();
    EXPECT_EQ(SoundDir, QStringLiteral("/usr/share/tolvo/Sound"));
    EXPECT_EQ(CaptureDir, AppDir + QStringLiteral("/Capture"));
}

TEST_F(FoldersTest, FolderChoice)
{
    qunsetenv("TOLVO_HOME");
    // The XDG values are absolute, so the expected paths below do not depend on the user's
    // environment.
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-config");
    // An installed layout: PREFIX/bin beside PREFIX/share/tolvo.
    const QString prefix = FHome.filePath(QStringLiteral("usr"));
    // A bin folder next to share/tolvo is what marks an installed layout.
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")) && QDir().mkpath(prefix + QStringLiteral("/share/tolvo")));
    const QString buildDir = FHome.filePath(QStringLiteral("build"));
    ASSERT_TRUE(QDir().mkpath(buildDir));
    // The rows show the order of choice for data and config. A home value, with ".." resolved,
    // comes first, then TOLVO_HOME, then a writable build folder. Last come the XDG folders: both
    // under the data home, except in an installed layout where config goes under the config home.
    // ShareDir is the exe folder unless the installed layout gives prefix/share.
    const struct {
        const char* Name;
        QString Home, ExeDir;
        const char* TolvoHome;
        QString AppDir, ConfigDir, ShareDir;
    } cases[] = {
        {"--home, cleaned", QStringLiteral("/tmp/x/../y"), buildDir, nullptr, QStringLiteral("/tmp/y"),
         QStringLiteral("/tmp/y"), buildDir},
        {"build folder", QString(), buildDir, nullptr, buildDir, buildDir, buildDir},
        {"TOLVO_HOME", QString(), buildDir, "/tmp/tolvo-home", QStringLiteral("/tmp/tolvo-home"),
         QStringLiteral("/tmp/tolvo-home"), buildDir},
        {"build folder not writable", QString(), FHome.filePath(QStringLiteral("missing")), nullptr,
         QStringLiteral("/tmp/xdg-data/tolvo"), QStringLiteral("/tmp/xdg-data/tolvo"), FHome.filePath(QStringLiteral("missing"))},
        {"installed", QString(), prefix + QStringLiteral("/bin"), nullptr, QStringLiteral("/tmp/xdg-data/tolvo"),
         QStringLiteral("/tmp/xdg-config/tolvo"), prefix + QStringLiteral("/share/tolvo")},
        {"installed with --home", QStringLiteral("/tmp/h"), prefix + QStringLiteral("/bin"), nullptr,
         QStringLiteral("/tmp/h"), QStringLiteral("/tmp/h"), prefix + QStringLiteral("/share/tolvo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row sets or clears the variable, so an earlier row's value cannot leak in.
        if (c.TolvoHome)
            qputenv("TOLVO_HOME", c.TolvoHome);
        else
            qunsetenv("TOLVO_HOME");
        const TFolderLayout layout = ResolveFolders(c.Home, c.ExeDir);
        EXPECT_EQ(layout.AppDir, c.AppDir);
        EXPECT_EQ(layout.ConfigDir, c.ConfigDir);
        EXPECT_EQ(layout.ShareDir, c.ShareDir);
    }
    qunsetenv("TOLVO_HOME");
    // Relative XDG values are ignored, as the XDG rules say.
    qputenv("XDG_CONFIG_HOME", "relative");
    // A relative XDG_CONFIG_HOME falls back to .config in the home folder.
    EXPECT_EQ(ResolveFolders(QString(), prefix + QStringLiteral("/bin")).ConfigDir, QDir::homePath() + QStringLiteral("/.config/tolvo"));
    qunsetenv("XDG_DATA_HOME");
    // Clearing these keeps the test's XDG values away from later tests.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(FoldersTest, MissingResourcesGiveNeutralValues)
{
    const QString name = QStringLiteral("NoSuchResource");
    // An unknown resource name gives empty data, and every loader below returns null.
    EXPECT_TRUE(ResourceData(name).isEmpty());
    EXPECT_EQ(LoadSListFromResource(name), nullptr);
    EXPECT_EQ(LoadStreamFromResource(name), nullptr);
    EXPECT_EQ(LoadBitmapStreamResource(name), nullptr);
    EXPECT_EQ(LoadBitmapFromResource(name), nullptr);
    QImage keep(2, 2, QImage::Format_ARGB32);
    keep.fill(Qt::blue);
    // LoadPng leaves the image untouched when the resource is missing, so the blue pixel survives.
    LoadPng(name, keep);
    EXPECT_EQ(keep.pixel(0, 0), 0xFF0000FFu);
    // A missing file reports size -1.
    EXPECT_EQ(FileSizeOf(FHome.filePath(QStringLiteral("none"))), -1);
    QFile f(FHome.filePath(QStringLiteral("five")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(FileSizeOf(f.fileName()), 5);
}

} // namespace

#include "PlatformTest.moc"
