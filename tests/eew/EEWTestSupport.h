#pragma once

#include "core/EEWTypes.h"

#include "config/Options.h"
#include "core/DateTimeUtils.h"
#include "monitor/MonitorRecords.h"
#include "support/TestEnv.h"

#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(TNotifyLevel Level, std::ostream* Out) {
    *Out << NotifyLevelName(Level).toStdString();
}

// A test with clean EEW and monitor state and an option store in its own AppDir (catalogue defaults
// unless the test changes them). The fake clock stands at 2026-12-13 12:00:00.
class TEEWTest : public TTolvoTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plausible monitor report of event ID, issued at the fake clock's now, origin 10 s before:
    // 新潟県上中越沖 M6.3, 10 km, max 5弱.
    std::unique_ptr<TEEWRec> MakeReport(const QString& ID = QStringLiteral("20261213115950"),
                                        int ReportNo = 1) const;
    TDateTime Now() const;
    void AdvanceSeconds(double Seconds) { FClock->AdvanceMs(Seconds * 1000.0); }

    // Everything waiting on AudioQueue (taken), as "Folder/File" below the sound folder, with "!" in
    // front of ppHigh ones.
    static QStringList TakeAudio(const QString& SoundFolder);
    // Everything waiting on NotifyQueue / ResultQueue (taken).
    static std::vector<std::unique_ptr<TNotifyInfo>> TakeNotify();
    static std::vector<std::unique_ptr<TListRec>> TakeResults();

    std::unique_ptr<TOptions> FOptions;
};
