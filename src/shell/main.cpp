/*
 * Starts the program: it reads the command line, answers --help and --version before any GUI
 * exists, and sets up the optional fast clock, the data folders and the site addresses. It then
 * creates the application, the main window, the option store and the options window. SIGINT and
 * SIGTERM are routed into the event loop, which runs only after the first-run notice is accepted.
 * Everything is torn down in a fixed order before exit.
 */
#include "clock/ClockState.h"
#include "config/LocationLookup.h"
#include "config/Options.h"
#include "config/forms/OptionsForm.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Folders.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "core/WorkerThread.h"
#include "monitor/MonitorShared.h"
#include "shell/HomeSite.h"
#include "shell/forms/FirstRunNotice.h"
#include "shell/forms/MainForm.h"
#include "shell/forms/TolvoApplication.h"
#include "video/VideoSites.h"
#include "video/WebEngineSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket pair: the signal handler writes into end 0 and the event loop reads end 1.
int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    // Only one byte is written, with write, which POSIX allows in a signal handler; all real work
    // runs later in the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[0], &byte, 1);
}

// SIGINT and SIGTERM close the main window through its normal close path.
void RouteSignalsTo(TMainForm& Form)
{
    // If the pair cannot be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, &Form);
    QObject::connect(notifier, &QSocketNotifier::activated, &Form, [&Form, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(SignalPipe[1], &byte, 1);
        // Disabled after the first byte, so a repeated signal does not close the window again.
        notifier->setEnabled(false);
        // A dialog waiting for an answer (the first-run notice) is answered "no" first.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        Form.close();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool DebuggerAttached()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The TracerPid line holds the id of a tracing process, 0 when there is none; mid(10) skips
    // the ten characters of "TracerPid:". An unreadable file or a missing line counts as no
    // debugger.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    return false;
}

QString ExecutableDir(const char* Argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    // The resolved link, e.g. "/usr/lib/tolvo/tolvo", gives "/usr/lib/tolvo"; argv[0] is used only
    // when the link cannot be read.
    return QFileInfo(target.isEmpty() ? QString::fromLocal8Bit(Argv0) : target).absolutePath();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tolvo — earthquake monitor for Japan"));
    const QCommandLineOption homeOption(QStringLiteral("home"),
                                        QStringLiteral("Folder for settings, logs and captures."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption drillOption(
        QStringLiteral("drill"),
        QStringLiteral("Replay the archived EEW event EVENT_ID (see the training window) as a drill."),
        QStringLiteral("EVENT_ID"));
    // Not for users: the soak runs a day through in minutes with a fast clock shared with tolvo-sim.
    QCommandLineOption clockOption(QStringLiteral("clock"),
                                   QStringLiteral("Run the clock RATE times fast from ANCHOR_MS, with steps."),
                                   QStringLiteral("RATE[@ANCHOR_MS][,AFTER:SECONDS...]"));
    clockOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Print the version."));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Print this help."));
    const QCommandLineOption homeSiteOption(QStringLiteral("home-site"),
                                            QStringLiteral("Address of Tolvo's home site (player page, camera list)."),
                                            QStringLiteral("URL"));
    const QCommandLineOption videoSiteOption(QStringLiteral("video-site"),
                                             QStringLiteral("Address of the video site the live-camera lookups ask."),
                                             QStringLiteral("URL"));
    const QCommandLineOption jshisSiteOption(QStringLiteral("jshis-site"),
                                             QStringLiteral("Address of the J-SHIS map service the location page asks."),
                                             QStringLiteral("URL"));
    parser.addOptions({homeOption, drillOption, clockOption, versionOption, helpOption, homeSiteOption, videoSiteOption});
    parser.addOption(jshisSiteOption);
    // Unknown options or missing values end the program with exit code 2 and the parser's message.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    const QString exeDir = ExecutableDir(argv[0]);
    // Help and version are answered before any Qt application object is created.
    if (parser.isSet(helpOption)) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        QString versionText;
        GetVersionInfo(versionText);
        std::printf("Tolvo %s\nData sources and licences: %s\n", qPrintable(versionText),
                    qPrintable(QDir(ResolveFolders(QString(), exeDir).ShareDir).filePath(QStringLiteral("NOTICE"))));
        return 0;
    }

    std::unique_ptr<TFastClock> fastClock;
    if (parser.isSet(clockOption)) {
        QString error;
        // A malformed value ends the program with code 2; on success the clock, owned by main,
        // serves as the clock source until it is cleared at the end.
        if (!ParseFastClock(parser.value(clockOption), fastClock, error)) {
            std::fprintf(stderr, "tolvo: --clock: %s\n", qPrintable(error));
            return 2;
        }
        SetClockSource(fastClock.get());
        SetMonitorClockRate(fastClock->Rate());
    }

    UseFolders(ResolveFolders(parser.value(homeOption), exeDir));
    // The monitor's accessors follow the publication delay the clock thread measures.
    UseMonitorDelay(&MonitorDelay);
    TVideoSites sites;
    if (parser.isSet(homeSiteOption)) {
        sites.HomeSite = parser.value(homeSiteOption);
        SetHomeSiteURL(sites.HomeSite);
    }
    if (parser.isSet(videoSiteOption)) sites.VideoSite = parser.value(videoSiteOption);
    SetVideoSites(sites);
    if (parser.isSet(jshisSiteOption)) SetLocationServices({parser.value(jshisSiteOption)});
    // A true result means web pages run without the browser sandbox, which the log records.
    if (PrepareWebEngine(true))
        AddLog(TLogType::ltInfo, QStringLiteral("Tolvo"), QStringLiteral("running as root: web pages without the browser sandbox"));

    TTolvoApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tolvo"));
    // Closing the last window does not end exec; the loop ends only on an explicit quit.
    app.setQuitOnLastWindowClosed(false);
    TTolvoApplication::setFont(DefaultAppFont());

    // Windows in their creation order; the main window reads no option while it is created.
    TMainFormSetup setup;
    setup.DrillEventID = parser.value(drillOption);
    auto mainForm = std::make_unique<TMainForm>(std::move(setup));
    auto options = std::make_unique<TOptions>();
    // The global pointer is set before anything below reads Options, and cleared again before the
    // store is destroyed.
    Options = options.get();
    // Debug mode comes from the stored option or from a tracing process found at start.
    DebugMode = Options->FOptionsNonUI->IsDebug() || DebuggerAttached();
    SetHttpSettings(HttpSettingsFromOptions(*Options));
    // The options window; the main window opens it and follows what it applies.
    auto optionsForm = std::make_unique<TOptionsForm>(*Options);
    mainForm->SetOptionsForm(optionsForm.get());

    RouteSignalsTo(*mainForm);
    // Nothing is fetched before the user has read where the data come from and what our estimates are.
    int result = 0;
    // If the notice is declined, the window is never shown, the loop never runs and the exit code
    // is 0.
    if (ConfirmFirstRunNotice(*Options->FOptionsNonUI)) {
        mainForm->show();
        result = TTolvoApplication::exec();
    }

    // The window and the workers it owns go first; then the option store flushes "Tolvo.ini".
    mainForm->close();
    mainForm.reset();
    optionsForm.reset();
    Options = nullptr;
    options.reset();
    // The clock source is cleared while the fast clock owned by this function still exists.
    SetClockSource(nullptr);
    return result;
}
