/*
 * Reads tolvo-sim's command line into a TSimConfig whose defaults the caller has already set, and
 * supplies the usage text. Small converters turn option values into numbers, shares, origins,
 * extra earthquakes and time windows; each returns false and leaves its output untouched on bad
 * input. ParseSimArguments walks the arguments once, left to right, so a later option overrides an
 * earlier one. It then checks the options together: the fault shares must add up to at most 1,
 * earthquake parameters must go with the quake scenario, and replay needs a folder.
 */
#include "SimOptions.h"

#include "core/DateParse.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

// Leading and trailing blanks are ignored. NaN and infinity are rejected, so every accepted number
// is finite.
bool ToNumber(const QString& Text, double& Value) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    Value = v;
    return true;
}

// No range check here; each caller applies its own limits.
bool ToInt(const QString& Text, int& Value) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    if (!ok) return false;
    Value = v;
    return true;
}

// A share as "0.25" or "25%".
bool ToShare(const QString& Text, double& Value) {
    QString t = Text.trimmed();
    double scale = 1;
    if (t.endsWith(u'%')) {
        t.chop(1);
        scale = 0.01;
    }
    double v = 0;
    if (!ToNumber(t, v) || v * scale < 0 || v * scale > 1) return false;
    Value = v * scale;
    return true;
}

// "+SECONDS" or "SECONDS" after the start, "yyyymmddhhnnss" or "yyyy/mm/dd hh:nn:ss" (Japan time).
bool ToOrigin(const QString& Text, TSimQuake& Quake) {
    const QString t = Text.trimmed();
    if (t.size() == 14) {
        const TDateTime v = StrToDateTimeEx(t);
        if (v <= 0) return false;
        Quake.Origin = v;
        return true;
    }
    if (t.contains(u'/')) {
        const TDateTime v = StrToDateTimeEx2(t);
        if (v <= 0) return false;
        Quake.Origin = v;
        return true;
    }
    double seconds = 0;
    if (!ToNumber(t.startsWith(u'+') ? t.mid(1) : t, seconds) || seconds < 0) return false;
    Quake.Origin = 0;
    Quake.OriginAfterStartSec = seconds;
    return true;
}

// "LAT,LON,DEPTH,MAG,WHEN" with WHEN as for --origin, in the ranges of the single options.
bool ToQuake(const QString& Text, TSimQuake& Quake) {
    // Exactly five comma-separated fields, e.g. "38.1,142.9,24,7.2,+30". Each field goes through
    // the same range checks as --lat, --lon, --depth, --mag and --origin.
    const QStringList parts = Text.split(u',');
    if (parts.size() != 5) return false;
    // Filled in a local copy, so Quake is only assigned once all five fields are good.
    TSimQuake q;
    if (!ToNumber(parts[0], q.Latitude) || std::abs(q.Latitude) > 90) return false;
    if (!ToNumber(parts[1], q.Longitude) || std::abs(q.Longitude) > 180) return false;
    if (!ToNumber(parts[2], q.Depth) || q.Depth < 0 || q.Depth > 700) return false;
    if (!ToNumber(parts[3], q.Magnitude) || q.Magnitude <= 0 || q.Magnitude >= 10) return false;
    if (!ToOrigin(parts[4], q)) return false;
    Quake = q;
    return true;
}

// "START:SECONDS" (seconds after the start, length).
bool ToWindow(const QString& Text, double& Start, double& Length) {
    const QStringList parts = Text.split(u':');
    double start = 0, length = 0;
    if (parts.size() != 2 || !ToNumber(parts[0], start) || !ToNumber(parts[1], length) || start < 0 ||
        length <= 0)
        return false;
    Start = start;
    Length = length;
    return true;
}

} // namespace

// The defaults this text names are not set by the parser; it only overwrites the fields of the
// Config it is given.
QString SimUsage() {
    return QStringLiteral(
        "Usage: tolvo-sim [OPTIONS]\n"
        "Our stand-in for the strong-motion monitor service (images of every kind, EEW answers), an SNTP\n"
        "server and the home site, on loopback. Stop it with Ctrl+C.\n"
        "\n"
        "Serving:\n"
        "  --port N              HTTP port (default 18080; 0 = any free port)\n"
        "  --bind ADDRESS        address to listen on (default 127.0.0.1)\n"
        "  --delay MS            publication delay: second T exists from T + MS (default 1200)\n"
        "  --ntp-port N          SNTP port, UDP (default 11123; 0 = any free port)\n"
        "  --no-ntp              no SNTP server\n"
        "  --ntp-offset MS       the SNTP time runs MS ahead of this machine's clock (default 0)\n"
        "  --site DIR            the home site's \"tolvo\" folder (default: resources/site/tolvo)\n"
        "  --log-requests        print one line per HTTP request\n"
        "\n"
        "Scenario:\n"
        "  --scenario quiet|quake|replay [DIR]\n"
        "                        station noise / earthquakes / recorded answers (default quiet)\n"
        "  --lat DEG --lon DEG   epicentre (default 38.1, 142.9)\n"
        "  --depth KM --mag M    depth and magnitude (default 24, 7.2)\n"
        "  --origin WHEN         +SECONDS after the start (default +5), yyyymmddhhnnss or\n"
        "                        \"yyyy/mm/dd hh:nn:ss\" (Japan time)\n"
        "  --quake2 LAT,LON,DEPTH,MAG,+SECONDS\n"
        "                        a further earthquake, its origin SECONDS after the start (or a time as\n"
        "                        for --origin), with EEW reports of its own; repeatable\n"
        "  --cancel-after S      withdraw the (first) earthquake S seconds after its origin with a cancel\n"
        "                        report; its reports due later are not issued\n"
        "  --hinet               serve the Hi-net latest-hypocentre page (EUC-JP) at /hinet/?LANG=ja\n"
        "  --signalnow-log FILE  append each EEW report to FILE as a SignalNow receiver logs it\n"
        "  --replay-dir DIR      folder of recorded yyyymmddhhnnss.KIND.gif and yyyymmddhhnnss.json files;\n"
        "                        its first second is served as now\n"
        "  --jma-dir DIR         JMA lists and documents to replay, laid out like tests/fixtures/jma\n"
        "                        (default: the replay folder's jma/ folder)\n"
        "  --tsunami             the quake scenario's JMA information includes a tsunami warning and\n"
        "                        observation for the coasts nearest to the epicentre\n"
        "  --speed X             scenario seconds per second (default 1)\n"
        "  --seed N              variation of noise, stations and reports (default 1)\n"
        "\n"
        "Faults of the monitor service (SHARE: 0..1 or a percentage):\n"
        "  --fail-404 SHARE      answer 404\n"
        "  --fail-500 SHARE      answer 500\n"
        "  --reset SHARE         reset the connection\n"
        "  --truncate SHARE      send half the body, then close\n"
        "  --too-small SHARE     send only the first bytes (--too-small-bytes N, default 200)\n"
        "  --slow SHARE          hold the body back (--slow-ms MS, default 3000)\n"
        "  --outage START:SECONDS  answer 503 from START seconds after the start for SECONDS; those seconds\n"
        "                        are never published\n"
        "  --slow-spell START:SECONDS  every answer trickles out, one byte every 5 s, from START seconds\n"
        "                        after the start for SECONDS\n"
        "\n"
        "Time:\n"
        "  --clock RATE[@ANCHOR_MS]  run the service's clock (and SNTP) RATE times fast from ANCHOR_MS\n"
        "                        (milliseconds since 1970; default now), as tolvo --clock does\n"
        "\n"
        "  --help                show this text\n");
}

// Returns scHelp, scError with Error set, or scRun. An error in an option before --help is
// reported first, and --help ends parsing without looking at what follows.
TSimCommand ParseSimArguments(const QStringList& Args, TSimConfig& Config, QString& Error) {
    bool scenarioGiven = false;
    bool quakeGiven = false;
    QStringList args = Args;
    auto fail = [&](const QString& Text) {
        Error = Text;
        return TSimCommand::scError;
    };
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("--help") || option == QStringLiteral("-h")) return TSimCommand::scHelp;
        // Options without a value are handled before the value is taken. --no-ntp uses -1 so it
        // stays distinct from 0, which means any free port.
        if (option == QStringLiteral("--no-ntp")) {
            Config.NtpPort = -1;
            continue;
        }
        if (option == QStringLiteral("--tsunami")) {
            Config.Tsunami = true;
            continue;
        }
        if (option == QStringLiteral("--log-requests")) {
            Config.LogRequests = true;
            continue;
        }
        if (option == QStringLiteral("--hinet")) {
            Config.Hinet = true;
            continue;
        }
        // A bare word here is never a value, because valued options take theirs just below.
        if (!option.startsWith(QStringLiteral("--")))
            return fail(QStringLiteral("unexpected argument \"%1\"").arg(option));
        // A valued option given last, with nothing after it, is an error and not an empty value.
        if (args.isEmpty()) return fail(QStringLiteral("%1 needs a value").arg(option));
        const QString value = args.takeFirst();
        auto bad = [&](const char* What) {
            return fail(
                QStringLiteral("%1 needs %2, not \"%3\"").arg(option, QString::fromUtf8(What), value));
        };
        double number = 0;
        int integer = 0;
        if (option == QStringLiteral("--port")) {
            if (!ToInt(value, integer) || integer < 0 || integer > 65535) return bad("a port number");
            Config.Port = integer;
        } else if (option == QStringLiteral("--ntp-port")) {
            if (!ToInt(value, integer) || integer < 0 || integer > 65535) return bad("a port number");
            Config.NtpPort = integer;
        } else if (option == QStringLiteral("--bind")) {
            Config.Bind = value;
        } else if (option == QStringLiteral("--delay")) {
            if (!ToInt(value, integer) || integer < 0) return bad("milliseconds");
            Config.DelayMs = integer;
        } else if (option == QStringLiteral("--ntp-offset")) {
            if (!ToNumber(value, number)) return bad("milliseconds");
            Config.NtpOffsetMs = number;
        } else if (option == QStringLiteral("--site")) {
            Config.SiteDir = value;
        } else if (option == QStringLiteral("--scenario")) {
            scenarioGiven = true;
            if (value == QStringLiteral("quiet"))
                Config.Scenario = TSimScenario::ssQuiet;
            else if (value == QStringLiteral("quake"))
                Config.Scenario = TSimScenario::ssQuake;
            else if (value == QStringLiteral("replay")) {
                Config.Scenario = TSimScenario::ssReplay;
                // The folder after "replay" is optional: the next argument is taken only when it
                // does not start with "--". So "--scenario replay --port 1" leaves ReplayDir
                // empty, and the check after the loop reports that.
                if (!args.isEmpty() && !args.first().startsWith(QStringLiteral("--")))
                    Config.ReplayDir = args.takeFirst();
            } else
                return bad("quiet, quake or replay");
        } else if (option == QStringLiteral("--replay-dir")) {
            Config.ReplayDir = value;
        } else if (option == QStringLiteral("--jma-dir")) {
            Config.JmaDir = value;
        } else if (option == QStringLiteral("--lat")) {
            if (!ToNumber(value, number) || std::abs(number) > 90) return bad("a latitude in degrees");
            Config.Quake.Latitude = number;
            quakeGiven = true;
        } else if (option == QStringLiteral("--lon")) {
            if (!ToNumber(value, number) || std::abs(number) > 180) return bad("a longitude in degrees");
            Config.Quake.Longitude = number;
            quakeGiven = true;
        } else if (option == QStringLiteral("--depth")) {
            if (!ToNumber(value, number) || number < 0 || number > 700) return bad("a depth of 0 to 700 km");
            Config.Quake.Depth = number;
            quakeGiven = true;
        } else if (option == QStringLiteral("--mag")) {
            if (!ToNumber(value, number) || number <= 0 || number >= 10)
                return bad("a magnitude above 0 and below 10");
            Config.Quake.Magnitude = number;
            quakeGiven = true;
        } else if (option == QStringLiteral("--origin")) {
            if (!ToOrigin(value, Config.Quake))
                return bad("+SECONDS, yyyymmddhhnnss or \"yyyy/mm/dd hh:nn:ss\"");
            quakeGiven = true;
        } else if (option == QStringLiteral("--quake2")) {
            TSimQuake quake;
            if (!ToQuake(value, quake)) return bad("LAT,LON,DEPTH,MAG,+SECONDS");
            Config.MoreQuakes.push_back(quake);
            quakeGiven = true;
        } else if (option == QStringLiteral("--cancel-after")) {
            // The withdrawal has to fall between 1 s and one hour after the origin.
            if (!ToNumber(value, number) || number < 1 || number > 3600) return bad("1 to 3600 seconds");
            Config.CancelAfterSec = number;
            quakeGiven = true;
        } else if (option == QStringLiteral("--signalnow-log")) {
            Config.SignalNowLog = value;
        } else if (option == QStringLiteral("--speed")) {
            if (!ToNumber(value, number) || number <= 0 || number > 1000) return bad("a positive factor");
            Config.Speed = number;
        } else if (option == QStringLiteral("--seed")) {
            bool ok = false;
            // Any unsigned 64-bit value is accepted as the seed, with no trimming.
            const qulonglong seed = value.toULongLong(&ok);
            if (!ok) return bad("a whole number");
            Config.Seed = seed;
        } else if (option == QStringLiteral("--fail-404")) {
            // Each share is checked alone here. Their sum is checked once all options are read.
            if (!ToShare(value, Config.Faults.Share404)) return bad("a share");
        } else if (option == QStringLiteral("--fail-500")) {
            if (!ToShare(value, Config.Faults.Share500)) return bad("a share");
        } else if (option == QStringLiteral("--reset")) {
            if (!ToShare(value, Config.Faults.ShareReset)) return bad("a share");
        } else if (option == QStringLiteral("--truncate")) {
            if (!ToShare(value, Config.Faults.ShareTruncated)) return bad("a share");
        } else if (option == QStringLiteral("--too-small")) {
            if (!ToShare(value, Config.Faults.ShareTooSmall)) return bad("a share");
        } else if (option == QStringLiteral("--too-small-bytes")) {
            if (!ToInt(value, integer) || integer < 0) return bad("a number of bytes");
            Config.Faults.TooSmallBytes = integer;
        } else if (option == QStringLiteral("--slow")) {
            if (!ToShare(value, Config.Faults.ShareSlow)) return bad("a share");
        } else if (option == QStringLiteral("--slow-ms")) {
            if (!ToInt(value, integer) || integer < 0) return bad("milliseconds");
            Config.Faults.SlowMs = integer;
        } else if (option == QStringLiteral("--outage")) {
            if (!ToWindow(value, Config.Faults.OutageStartSec, Config.Faults.OutageSec))
                return bad("START:SECONDS");
        } else if (option == QStringLiteral("--slow-spell")) {
            if (!ToWindow(value, Config.Faults.SlowSpellStartSec, Config.Faults.SlowSpellSec))
                return bad("START:SECONDS");
        } else if (option == QStringLiteral("--clock")) {
            // The clock text is parsed here only to validate it. Config keeps the text, and main
            // parses it again to build the clock.
            std::unique_ptr<TFastClock> clock;
            QString clockError;
            if (!ParseFastClock(value, clock, clockError))
                return fail(QStringLiteral("--clock: ") + clockError);
            Config.FastClock = value;
        } else {
            return fail(QStringLiteral("unknown option %1").arg(option));
        }
    }
    const TSimFaults& f = Config.Faults;
    // The small tolerance absorbs floating-point rounding, so shares such as 0.1, 0.2 and 0.7
    // still pass. ShareSlow is not part of the sum.
    if (f.Share404 + f.Share500 + f.ShareReset + f.ShareTruncated + f.ShareTooSmall > 1.0 + 1e-9)
        return fail(QStringLiteral(
            "the shares of 404, 500, reset, truncated and too-small answers add up to more than 1"));
    // Earthquake options alone switch the scenario to quake, but only when --scenario was not
    // given. So "--mag 5" runs a quake, while "--scenario quiet --mag 5" is an error.
    if (quakeGiven && !scenarioGiven) Config.Scenario = TSimScenario::ssQuake;
    if (quakeGiven && Config.Scenario != TSimScenario::ssQuake)
        return fail(QStringLiteral("earthquake parameters need --scenario quake"));
    // Replay needs a folder, from "--scenario replay DIR" or --replay-dir. The JMA folder is not
    // required.
    if (Config.Scenario == TSimScenario::ssReplay && Config.ReplayDir.isEmpty())
        return fail(QStringLiteral("--scenario replay needs a folder (--replay-dir DIR)"));
    return TSimCommand::scRun;
}
