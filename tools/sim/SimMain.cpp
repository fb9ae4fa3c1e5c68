#include "SimOptions.h"
#include "SimServer.h"

#include "core/DateTimeUtils.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

int main(int argc, char** argv) {
    // The video site draws text on its thumbnails, which needs a GUI application (a core one aborted
    // at the first thumbnail); the simulator shows no window, so the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    TSimConfig config;
    config.Port = DefaultSimPort;
    config.NtpPort = DefaultSimNtpPort;
    QString error;
    switch (ParseSimArguments(app.arguments().mid(1), config, error)) {
    case TSimCommand::scHelp:
        out << SimUsage();
        return 0;
    case TSimCommand::scError:
        err << "tolvo-sim: " << error << "\n\n" << SimUsage();
        return 2;
    case TSimCommand::scRun:
        break;
    }
    config.Log = [](const QString& Line) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        std::fprintf(stderr, "%s tolvo-sim: %s\n", qPrintable(stamp), Line.toLocal8Bit().constData());
    };

    // Ctrl+C and termination are taken by sigwait below; every thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up mid-answer must not end the simulator.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<TFastClock> fastClock;
    if (!config.FastClock.isEmpty()) {
        ParseFastClock(config.FastClock, fastClock, error); // checked with the other options
        config.Clock = fastClock.get();
    }

    TSimServer server(config);
    if (!server.Start()) return 1;
    const QString base = server.BaseURL();
    out << "tolvo-sim is serving. Settings for Tolvo:\n"
        << "  KyoshinAccess.BaseURL       " << base << '\n'
        << "  KyoshinAccess.LPImageFile   " << base
        << "monitor/data/data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif\n";
    if (server.NtpPort() > 0)
        out << "  NetAccess.NTPServerURL      " << config.Bind << "   NetAccess.NTPPort " << server.NtpPort()
            << '\n';
    out << "  Twitter.ApiBaseURL          " << base << '\n'
        << "  Twitter.WebBaseURL          " << base << '\n'
        << "  Twitter.UploadBaseURL       " << base << '\n';
    out << "  home site                   " << base << "tolvo/\n";
    if (config.Hinet) out << "  EqHist.HinetURL             " << base << "hinet/?LANG=ja\n";
    if (!config.SignalNowLog.isEmpty())
        out << "  EEW.SNLogFile               " << config.SignalNowLog << '\n';
    for (std::size_t k = 0; k < server.QuakeCount(); ++k)
        out << (k == 0 ? "  earthquake origin           " : "  further earthquake origin   ")
            << FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), server.OriginTime(k)) << '\n';
    // What a client must see: every report of every earthquake, once.
    for (std::size_t k = 0; k < server.QuakeCount(); ++k)
        if (const TSimEEWSeries* series = server.EEWSeries(k))
            out << "  EEW reports                 " << server.ReportID(k) << ' ' << series->Reports().size()
                << '\n';
    out.flush();

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
