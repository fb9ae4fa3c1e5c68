#pragma once

#include <QString>

// What the clock threads show in the main window. The shell implements it; the clock subsystem
// knows nothing of windows. Main thread only: the threads have their calls run there.
class TClockHost {
public:
    virtual ~TClockHost() = default;
    // The title bar's red warning; an empty Text clears it.
    virtual void SetWarnLabel(const QString& Text, const QString& Hint) = 0;
    // The title bar's clock, "yyyy/mm/dd hh:nn:ss" of NowJST.
    virtual void SetDateTimeLabel(const QString& Text) = 0;
};
