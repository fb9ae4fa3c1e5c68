#pragma once

#include "SimEEW.h"

#include "core/ReferenceData.h"
#include "core/Types.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The two further sources tolvo-sim stands in for: the Hi-net latest-hypocentre page and the log of
// a SignalNow receiver. Pure functions; any thread.

// What the Hi-net page shows of an earthquake.
struct TSimHinetEvent {
    TDateTime Origin = 0; // with hundredths
    QString Region;
    double Latitude = 0;
    double Longitude = 0;
    double Depth = 0;
    double Magnitude = 0;
};

// Seconds after an earthquake's origin from which the page shows it.
inline constexpr int SimHinetDelaySec = 4;

// The page in EUC-JP: the latest event in the site's table of labelled td3 cells, or, with Event
// null, a page saying no hypocentre is shown.
QByteArray SimHinetPage(const TSimHinetEvent* Event);

// The codes of the forecast areas (AreaCodeList-like: code and representative point) where Report's
// earthquake is forecast 4 or more, joined as three-digit codes.
QString SimWarnedAreas(const TSimEEWReport& Report, const std::vector<TAreaCode>& Areas);

// One received-data line of a receiver's log for a report issued at Issue (without line break):
// level method for the first report, territory method after it (with the warned areas once a
// warning is out), "0139" for a cancel; the final report is marked.
QString SimSignalNowLine(const TSimEEWReport& Report, TDateTime Issue, TDateTime Origin,
                         const QString& ReportID, const QString& WarnedAreas);
