/*
 * Wraps desktop services for the rest of the program: opening files and web addresses, starting
 * and ending helper programs, placing and raising the main window, screen and display queries,
 * window capture, the clipboard, the font list and the version text. The window functions all read
 * the pointer stored by SetMainWindowHandle and do nothing, or return an empty or default value,
 * while it is null. ExecuteExeFile and CloseAppWithHandle share the Helpers map, so only a process
 * id returned by the first can be ended by the second. StayOnTop and WakeMonitor share the
 * three-minute timestamps that ResetPlatformState clears. Most entry points catch std::exception
 * and turn it into an error log line instead of letting it escape.
 */
#include "Platform.h"

#include "AppState.h"
#include "Clock.h"
#include "DateTimeUtils.h"
#include "Log.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <csignal>
#include <exception>
#include <map>

#include <sys/types.h>
#include <sys/wait.h>

QStringList FontList;

namespace {

// A QPointer becomes null by itself when the window object is destroyed, so MainWindowHandle
// returns nullptr instead of a dangling pointer.
QPointer<QWindow> MainWindow;
// Empty until SetMainWindowRenderer is called; CaptureWindow then grabs the main window from the
// screen like any other window.
std::function<QImage()> MainWindowRenderer;
// Helpers started by ExecuteExeFile, by process id; main thread. Parented to the application, so
// they end with it.
std::map<std::int64_t, QPointer<QProcess>> Helpers;

// Rate limits of StayOnTop and WakeMonitor: main thread only.
constexpr long long ThreeMinutesMs = 3 * 60 * 1000;
// The last state requested of StayOnTop; a repeated call with the same value returns at once, so
// only a change is acted on.
bool LastStayOnTop = false;
TDateTime LastRaiseTime = 0;
TDateTime LastWakeTime = 0;

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// At least three whole minutes since Last (a clock that went backwards counts as "long ago").
bool ThreeMinutesPassed(TDateTime Last)
{
    // Example: last raise at 10:00:00, now 10:02:59.900 gives 179900 ms, which is too soon; at
    // 10:03:00 it gives 180000 ms and passes. If the clock is set back to 9:59, elapsed is
    // negative and also passes, so the limit cannot stay locked.
    const long long elapsed = MilliSecondsBetweenSigned(Last, NowJST());
    return elapsed < 0 || elapsed >= ThreeMinutesMs;
}

QUrl UrlOf(const QString& PathOrURL)
{
    const QUrl url(PathOrURL, QUrl::StrictMode);
    // A one-letter scheme is not taken as a URL, so a drive-style path such as "C:/data" is opened
    // as a file rather than as scheme "c".
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    // A relative path is resolved against the current working directory, e.g. "docs/a.txt" becomes
    // a file URL under that folder.
    return QUrl::fromLocalFile(QFileInfo(PathOrURL).absoluteFilePath());
}

} // namespace

void SetMainWindowHandle(QWindow* Window)
{
    MainWindow = Window;
}

QWindow* MainWindowHandle()
{
    return MainWindow.data();
}

void SetMainWindowRenderer(std::function<QImage()> Renderer)
{
    MainWindowRenderer = std::move(Renderer);
}

void ExecuteFile(const QString& PathOrURL, TOpenSource Source)
{
    try {
        if (Source == TOpenSource::osOutside) {
            // Outside text is trimmed first, so surrounding blanks do not make a valid address
            // fail.
            const QUrl url(PathOrURL.trimmed(), QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            // An empty host refuses forms such as "http:foo" as well as every scheme other than
            // http and https.
            if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
                AddErrorLog(QStringLiteral("(MiscPlatformUnit)ExecuteFile"),
                            QStringLiteral("not a web address, not opened: ") + PathOrURL.left(200));
                return;
            }
            if (!QDesktopServices::openUrl(url))
                AddErrorLog(QStringLiteral("(MiscPlatformUnit)ExecuteFile"), QStringLiteral("cannot open ") + PathOrURL);
            return;
        }
        // Empty text is logged as "cannot open" without asking the desktop to open anything.
        if (PathOrURL.isEmpty() || !QDesktopServices::openUrl(UrlOf(PathOrURL)))
            AddErrorLog(QStringLiteral("(MiscPlatformUnit)ExecuteFile"), QStringLiteral("cannot open ") + PathOrURL);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(MiscPlatformUnit)ExecuteFile"), ErrorText(e));
    }
}

std::int64_t ExecuteExeFile(const QString& FileName, const QString& Params)
{
    try {
        // The parameters are split into an argument list and handed to the program directly:
        // nothing in them passes through a shell.
        // Helpers that have ended are forgotten.
        std::erase_if(Helpers, [](const auto& H) { return !H.second || H.second->state() == QProcess::NotRunning; });
        const QFileInfo info(FileName);
        // Parented to the application object rather than owned by the caller; it frees itself on
        // finishing or through deleteLater below.
        auto process = new QProcess(QCoreApplication::instance());
        process->setProgram(info.absoluteFilePath());
        process->setArguments(QProcess::splitCommand(Params));
        process->setWorkingDirectory(info.absolutePath());
        // The helper's output goes straight to this program's own standard output and error, so no
        // pipe has to be read.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        // Blocks the main thread for up to 5 seconds; a start failure or a timeout both yield 0
        // and take the error branch.
        const qint64 pid = process->waitForStarted(5000) ? process->processId() : 0;
        if (pid <= 0) {
            AddErrorLog(QStringLiteral("(MiscPlatformUnit)ExecuteExeFile"), QStringLiteral("cannot start ") + FileName);
            process->deleteLater();
            return 0;
        }
        // Once the helper ends, its object is freed and the QPointer in Helpers turns null, which
        // CloseAppWithHandle and the next ExecuteExeFile both treat as ended.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        Helpers[pid] = process;
        return pid;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(MiscPlatformUnit)ExecuteExeFile"), ErrorText(e));
        return 0;
    }
}

void CloseAppWithHandle(std::int64_t Handle)
{
    if (Handle == 0)
        return;
    try {
        // Only a helper we started and still hold is signalled: a stale or made-up value could name
        // any process, and a handle cast to a pid of -1 would signal every process we may signal.
        const auto it = Helpers.find(Handle);
        if (it == Helpers.end()) {
            AddErrorLog(QStringLiteral("(MiscPlatformUnit)CloseAppWithHandle"),
                        QStringLiteral("%1 is not a helper this program started").arg(Handle));
            return;
        }
        QPointer<QProcess> process = it->second;
        // Removed before any signal is sent, so a second call with the same id is logged as not
        // ours instead of signalling again.
        Helpers.erase(it);
        if (!process || process->state() == QProcess::NotRunning) return; // it has ended already
        // A polite stop first, then a forced kill after 3 seconds; the main thread can be held
        // here for up to about 4 seconds.
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(MiscPlatformUnit)CloseAppWithHandle"), ErrorText(e));
    }
}

void OpenFolder(const QString& Path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Path).absoluteFilePath()));
}

void StayOnTop(bool OnOff)
{
    try {
        // A call with the same value as the last one returns before any window or timestamp is
        // touched.
        if (OnOff == LastStayOnTop)
            return;
        QWindow* window = MainWindowHandle();
        // Example: on at 10:00 raises the window; off at 10:01 clears the flag; on at 10:02 takes
        // the else branch and clears the flag again because three minutes have not passed, yet
        // LastStayOnTop still becomes true.
        if (OnOff && ThreeMinutesPassed(LastRaiseTime)) {
            // The timestamp is taken even when the window is hidden or absent, so that attempt
            // still counts against the three-minute limit.
            LastRaiseTime = NowJST();
            if (window && window->isVisible()) {
                window->setFlag(Qt::WindowStaysOnTopHint, true);
                window->show();
                window->raise();
                window->requestActivate();
            }
        } else if (window) {
            window->setFlag(Qt::WindowStaysOnTopHint, false);
        }
        LastStayOnTop = OnOff;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(MicsPlatFormUnit)StayOnTop"), ErrorText(e));
    }
}

void WakeMonitor()
{
    if (!ThreeMinutesPassed(LastWakeTime))
        return;
    // Stamped before sending, so the next three minutes are skipped whatever SendCtrlKey achieves.
    LastWakeTime = NowJST();
    SendCtrlKey();
    AddLog(TLogType::ltInfo, QString(), QStringLiteral("Monitor On"));
}

void SendCtrlKey()
{
    try {
        // Input activity wakes the display: nudge the pointer and tap Esc in our own window.
        QCursor::setPos(QCursor::pos() + QPoint(1, 1));
        if (QWindow* window = MainWindowHandle()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers both events at once to the window's own handlers instead of
            // queueing them.
            QGuiApplication::sendEvent(window, &press);
            QGuiApplication::sendEvent(window, &release);
        }
        // Screen savers and power managers on the desktop listen to this one.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver"));
        if (!tool.isEmpty())
            QProcess::startDetached(tool, {QStringLiteral("reset")});
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(MicsPlatFormUnit)SendCtrlKey"), ErrorText(e));
    }
}

void HideAppOnTaskbar()
{
    try {
        // A tool window gets no taskbar entry on the usual Linux desktops.
        if (QWindow* window = MainWindowHandle())
            window->setFlag(Qt::Tool, true);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("HideAppOnTaskbar"), ErrorText(e));
    }
}

float GetScreenScale()
{
    // Before AppReady the window is not consulted at all.
    if (!AppReady)
        return 1;
    try {
        QWindow* window = MainWindowHandle();
        // The ratio of device pixels to logical pixels, e.g. 2.0 on a display scaled to 200 %.
        return window ? static_cast<float>(window->devicePixelRatio()) : 1.0f;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("MiscPlatformUnit.GetScreenScale"), ErrorText(e));
        return 1;
    }
}

TRect MainFormDisplayRect()
{
    QWindow* window = MainWindowHandle();
    if (!window)
        return TRect();
    const QRect frame = window->frameGeometry();
    // The first screen in Qt's list that overlaps the frame even partly wins, not the one holding
    // most of the window.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        if (r.intersects(frame))
            return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    return TRect();
}

void CaptureWindow(QWindow* Window, QImage& Bitmap)
{
    // Cleared first so that every early return leaves a null image.
    Bitmap = QImage();
    if (!Window)
        return;
    if (Window == MainWindowHandle() && MainWindowRenderer) {
        Bitmap = MainWindowRenderer().convertToFormat(QImage::Format_ARGB32);
        return;
    }
    if (!Window->screen())
        return;
    // A screen grab shows only what is visible, including anything covering the window; only the
    // main window has the full-content renderer.
    const QPixmap shot = Window->screen()->grabWindow(Window->winId());
    if (!shot.isNull())
        Bitmap = shot.toImage().convertToFormat(QImage::Format_ARGB32);
}

void CopyToClipboard(const QString& Text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text);
}

int GetVersionInfo(QString& VersionText)
{
    VersionText = QStringLiteral(TOLVO_VERSION_TEXT);
    const QStringList parts = VersionText.split(u'.');
    return parts.size() > 2 ? parts.last().toInt() : 0;
}

void CollectFonts(QStringList& List)
{
    try {
        List.clear();
        for (const QString& family : QFontDatabase::families()) {
            if (family.startsWith(u'@'))
                continue;
            // Only a name equal, ignoring case, to the one just added is skipped; the check runs
            // before sorting, so duplicates that are not adjacent in the database's order remain.
            if (!List.isEmpty() && List.last().compare(family, Qt::CaseInsensitive) == 0)
                continue;
            List.append(family);
        }
        List.sort();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(Win32)CollectFonts"), ErrorText(e));
    }
}

QString AppTitle()
{
#if defined(Q_PROCESSOR_X86_64)
    return QStringLiteral("Tolvo(x64)");
#else
    // On other processors the build architecture is used, e.g. "Tolvo(arm64)".
    return QStringLiteral("Tolvo(") + QSysInfo::buildCpuArchitecture() + u')';
#endif
}

void ResetPlatformState()
{
    // With LastStayOnTop false again, a following StayOnTop(false) returns early.
    LastStayOnTop = false;
    LastRaiseTime = 0;
    LastWakeTime = 0;
}
