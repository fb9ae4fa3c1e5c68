#include "CliCommands.h"

#include "clock/ClockState.h"
#include "clock/SNTPClient.h"
#include "clock/TimeControl.h"
#include "config/IniFile.h"
#include "config/Options.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <cmath>

// now: NowJST, without an SNTP correction.
int RunNow(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (!Args.isEmpty()) {
        Err << "usage: tolvo-cli now\n";
        return 2;
    }
    Out << FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss.zzz"), NowJST()) << '\n';
    return 0;
}

// sntp HOST [PORT]: one SNTP exchange; prints the local clock's offset from the server in whole
// milliseconds (positive: the local clock is behind).
int RunSntp(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.isEmpty() || Args.size() > 2) {
        Err << "usage: tolvo-cli sntp HOST [PORT]\n";
        return 2;
    }
    TMemIniFile defaults;
    const TOptionsNetAccess net(&defaults);
    TSNTPSettings settings{Args[0], net.DefaultNTPPort(), net.DefaultTimeControlTimeOut()};
    if (Args.size() == 2) {
        bool ok = false;
        settings.Port = Args[1].toInt(&ok);
        if (!ok || settings.Port <= 0 || settings.Port > 65535) {
            Err << "tolvo-cli sntp: bad port " << Args[1] << '\n';
            return 2;
        }
    }
    const TSNTPResult result = SNTPExchange(settings);
    if (!result.Valid) {
        Err << "tolvo-cli sntp: " << result.Error << '\n';
        return 1;
    }
    Out << std::llround(result.Offset * 86400000.0) << '\n';
    return 0;
}

// probe-delay BASEURL: one publication-delay measurement against the monitor image template under
// BASEURL; prints the MonitorDelay it published in whole milliseconds (4000 when it failed).
int RunProbeDelay(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1) {
        Err << "usage: tolvo-cli probe-delay BASEURL\n";
        return 2;
    }
    QString base = Args[0];
    if (!base.endsWith(u'/')) base += u'/';
    TMemIniFile defaults;
    const TOptionsKyoshinAccess access(&defaults);
    const TOptionsKyoshinBasic basic(&defaults);
    const TOptionsNetAccess net(&defaults);
    TTimeControl control(TProbeSettings{MonitorProbeTemplate(access.DefaultImageFile(), base),
                                        basic.DefaultMinTimeSpan(), net.DefaultTimeControlTimeOut(),
                                        net.DefaultUserAgent()});
    const bool ok = control.DoNow();
    if (!ok) control.ResetDelay();
    Out << std::llround(MonitorDelay.load() * 86400000.0) << '\n';
    if (!ok) {
        Err << "tolvo-cli probe-delay: no delay could be measured at " << base << '\n';
        return 1;
    }
    return 0;
}
