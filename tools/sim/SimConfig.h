#pragma once

#include "core/Clock.h"
#include "core/Types.h"

#include "SimTwitter.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// What tolvo-sim serves and how it misbehaves. One value of this record describes a whole run; the
// command line (SimOptions.h) and the tests fill it.

enum class TSimScenario : std::uint8_t {
    ssQuiet,  // station noise only
    ssQuake,  // an earthquake (TSimQuake), possibly overlapping with more
    ssReplay, // a folder of recorded images and reports, shifted to "now"
};

inline constexpr int DefaultSimDelayMs = 1200;
inline constexpr double DefaultOriginAfterStartSec = 5;

struct TSimQuake {
    double Latitude = 38.1;
    double Longitude = 142.9;
    double Depth = 24; // km
    double Magnitude = 7.2;
    // Origin time in service time. 0: OriginAfterStartSec after the simulator's start.
    TDateTime Origin = 0;
    double OriginAfterStartSec = DefaultOriginAfterStartSec;
};

// Shares are probabilities 0..1 per answer of the monitor service (images and EEW reports); the home
// site is never disturbed. 404, 500 and reset exclude one another and the body faults.
struct TSimFaults {
    double Share404 = 0;
    double Share500 = 0;
    double ShareReset = 0; // the connection is reset before any answer
    double ShareTruncated =
        0; // headers announce the whole body, half of it is sent, then the connection closes
    double ShareTooSmall = 0; // a complete answer of only TooSmallBytes bytes
    double ShareSlow = 0;     // the body follows the headers after SlowMs
    int SlowMs = 3000;
    // The body goes out one byte at a time, TrickleMs apart (a server that keeps a connection alive
    // without ever finishing an answer in useful time).
    double ShareTrickle = 0;
    int TrickleMs = 5000;
    int TooSmallBytes = 200;
    // Outage window in seconds of service time after the start: every monitor request is answered 503
    // inside it, and the seconds inside it are never published. No outage while OutageSec <= 0.
    double OutageStartSec = 0;
    double OutageSec = 0;
    // Slow-answer spell, in seconds of service time after the start: every monitor answer inside it
    // trickles as above. None while SlowSpellSec <= 0.
    double SlowSpellStartSec = 0;
    double SlowSpellSec = 0;
};

struct TSimConfig {
    QString Bind = QStringLiteral("127.0.0.1");
    int Port = 0;     // HTTP; 0 = a free port
    int NtpPort = -1; // SNTP (UDP); -1 = no responder, 0 = a free port
    double NtpOffsetMs = 0;
    int DelayMs = DefaultSimDelayMs; // publication delay: second T exists from T + DelayMs
    TSimScenario Scenario = TSimScenario::ssQuiet;
    TSimQuake Quake;
    // Further earthquakes of the quake scenario, each with its own origin and EEW reports: events that
    // overlap in time, as the EEW panel must show them side by side.
    std::vector<TSimQuake> MoreQuakes;
    // Quake scenario: the first earthquake is withdrawn this many seconds after its origin with a
    // cancel report (its reports due later are not issued); 0 = no cancel.
    double CancelAfterSec = 0;
    QString ReplayDir;
    // JMA documents of the replay scenario: a folder laid out like tests/fixtures/jma; empty = ReplayDir's
    // "jma" folder when it has one, else ReplayDir itself when it holds quake/ or tsunami/.
    QString JmaDir;
    // Quake scenario: JMA also issues a tsunami warning and observation for the first earthquake.
    bool Tsunami = false;
    // Quake scenario: the Hi-net latest-hypocentre page under HinetPath shows the newest earthquake a
    // few seconds after its origin.
    bool Hinet = false;
    // Quake scenario: every EEW report is also appended to this file as a SignalNow receiver logs it,
    // when it is issued; empty = none.
    QString SignalNowLog;
    double Speed = 1; // scenario seconds per second of service time
    TSimFaults Faults;
    QString SiteDir; // the home site's "tolvo" folder; empty = the repository's resources/site/tolvo
    // GSI's tiles are answered 503 (the map page then falls back to the program's own base map).
    bool GsiTilesDown = false;
    std::uint64_t Seed = 1;
    // The machine's local clock; nullptr = the system clock. Tests pass the fake clock they install
    // for the code under test.
    const TClockSource* Clock = nullptr;
    // A fast clock shared with the program under test ("RATE[@ANCHOR_MS]", as tolvo's --clock); the
    // caller makes it and installs it as Clock. Empty: Clock as given.
    QString FastClock;
    bool LogRequests = false;
    // Called as each monitor request (image or EEW) arrives, with its method and target ("GET /data/…"),
    // from the server's threads; tests watch what the clients ask for and when.
    std::function<void(const QString& Request)> OnRequest;
    // Where the simulator's own messages go, called from any of its threads; empty = AddLog(ltInfo,
    // "tolvo-sim", ...).
    std::function<void(const QString& Line)> Log;
    // The posting service's known credentials and behaviour.
    TSimTwitterConfig Twitter;
};
