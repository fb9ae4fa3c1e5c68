/*
 * Sets up an offscreen Qt application, reads the global options that come before the command name,
 * points the program's folders at the chosen home, then looks the next argument up in the command
 * table and returns that command's exit code. The same table drives the help text, so a row added
 * there is both runnable and listed. Usage errors (unknown option, no command, unknown command)
 * print the help to Err and return 2, while --help prints it to Out and returns 0.
 */
#include "CliCommands.h"

#include "core/AppState.h"
#include "core/Folders.h"

#include <QGuiApplication>

#include <functional>

namespace {

// One row of the command table: Name must match the command argument exactly and case-sensitively,
// Help is printed after it, and Run gets the arguments that follow the name.
struct TCliCommand {
    const char* Name;
    const char* Help;
    std::function<int(const QStringList& Args, QTextStream& Out, QTextStream& Err)> Run;
};

// Rows are listed in help in this order, and lookup returns on the first matching name, so a
// repeated name would leave the later row unreachable.
const TCliCommand Commands[] = {
    {"tables", "print the size of every built-in reference table, one \"name count\" line each", RunTables},
    {"options", "write Tolvo.ini with every option into the home folder ([--reset]: all back to defaults)",
     RunOptions},
    {"sample", "FILE.gif: CSV of every station's pixel colour and scale in one monitor image", RunSample},
    {"analyze", "DIR: replay the monitor images of DIR through the reaction analysis and area intensity",
     RunAnalyze},
    {"now", "Japan time as Tolvo reads it (whatever this computer's zone), yyyy/mm/dd hh:nn:ss.zzz", RunNow},
    {"sntp", "HOST [PORT]: the local clock's offset from an SNTP server, in milliseconds", RunSntp},
    {"probe-delay", "BASEURL: measure the monitor's publication delay there; prints MonitorDelay in ms",
     RunProbeDelay},
    {"render", "--out FILE.png [--view standard|west] [--full] IMAGE.gif...: the live map of monitor images",
     RunRender},
    {"eew-parse", "FILE.json: the EEW report of one monitor EEW answer, as the retrieval thread reads it",
     RunEEWParse},
    {"estimate", "--lat --lon --depth --mag --site-lat --site-lon [--amp]: P/S travel times and intensity",
     RunEstimate},
    {"jma-list", "FILE [--tsunami]: the records of a JMA list as the first retrieval cycle reads them",
     RunJmaList},
    {"jma-detail",
     "FILE [--list LIST]: a JMA detail document: title, comments, intensity tree or tsunami areas",
     RunJmaDetail},
    {"jma-map",
     "--out F.png [--list LIST] FILE: the intensity, epicentre, world or tsunami map of a JMA document",
     RunJmaMap},
    {"plate", "--lat LAT --lon LON --depth KM [--out F.png]: the nearest plate surface and its cross-section",
     RunPlate},
    {"signalnow-decode",
     "FILE: the received-data lines of a SignalNow log as the monitor decodes them, tab-separated",
     RunSignalNowDecode},
    {"hinet-parse", "FILE: the history mark of a saved Hi-net page (EUC-JP) and its Hinet.log line, or none",
     RunHinetParse},
    {"slider", "--out FILE.png DIR: the time slider after replaying the monitor images of DIR (accessor A)",
     RunSlider},
    {"oauth1-sign",
     "--method M --url URL [--param k=v]... --consumer-key K --consumer-secret S --token T --token-secret TS "
     "--nonce N --timestamp TS: the OAuth 1.0a signature base string, then the Base64 signature",
     RunOAuth1Sign},
    {"pkce-challenge", "VERIFIER: the PKCE S256 code challenge", RunPkceChallenge},
    {"gif-capture",
     "--out DIR/NAME.gif [--text TEXT] [--every N] [--delay-cs N] IMAGE.gif...: the live map of the images "
     "as an animated GIF with its text file, for the capture folder; or --live --folder DIR [--base URL] "
     "[--eew-url FORMAT] [--seconds N] [--settings INI] [--clock RATE[@ANCHOR_MS]]: each EEW event's "
     "live map from the monitor service, until SIGTERM",
     RunGifCapture},
    {"gif-info", "FILE: frames, width, height and total duration in ms as the GIF block reader sees them", RunGifInfo},
    {"cameras", "--lat LAT --lon LON [--count N]: the enabled live cameras nearest first (km, code, prefecture, city, ID)",
     RunCameras},
    {"video-id", "[--video-site URL] TEXT: the video ID of an ID, watch address, short link or channel ID, or none",
     RunVideoID},
};

void PrintHelp(QTextStream& Out) {
    // Names are padded to 12 characters but never cut, so a longer name such as "signalnow-decode"
    // (16) pushes its help text further right on that line.
    Out << "Usage: tolvo-cli [--home DIR] COMMAND [ARGS...]\n"
           "Tolvo's logic from the command line, without a window.\n\n"
           "Options:\n"
           "  --home DIR   the folder for logs and settings (default as for tolvo)\n"
           "  --help       show this text\n\n"
           "Commands:\n";
    for (const TCliCommand& command : Commands)
        Out << "  " << QString::fromUtf8(command.Name).leftJustified(12) << ' ' << command.Help << '\n';
}

} // namespace

int main(int argc, char** argv) {
    // Never a window: images and fonts work on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    // Made only after the platform variable is set, since the platform is chosen when the
    // application object is constructed.
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Drops the program path so that only user arguments remain.
    QStringList args = app.arguments().mid(1);
    QString home;
    // Only options before the command name are read here; anything after the name goes to the
    // command unchanged, so "tolvo-cli now --home X" hands ["--home", "X"] to now, which rejects
    // it.
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("--help")) {
            PrintHelp(out);
            return 0;
        }
        // A --home with nothing after it falls through to the unknown-option error; a repeated
        // --home keeps the last folder.
        if (option == QStringLiteral("--home") && !args.isEmpty()) {
            home = args.takeFirst();
            continue;
        }
        err << "tolvo-cli: unknown option " << option << "\n\n";
        PrintHelp(err);
        return 2;
    }
    if (args.isEmpty()) {
        PrintHelp(err);
        return 2;
    }

    // Runs once, before any command, so every command works with the folders resolved from --home
    // (empty: the default).
    UseFolders(ResolveFolders(home, QCoreApplication::applicationDirPath()));
    const QString name = args.takeFirst();
    for (const TCliCommand& command : Commands)
        if (name == QString::fromUtf8(command.Name)) return command.Run(args, out, err);
    err << "tolvo-cli: unknown command " << name << "\n\n";
    PrintHelp(err);
    return 2;
}
