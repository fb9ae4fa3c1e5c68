#pragma once

#include "SimModel.h"

#include "core/ReferenceData.h"
#include "core/Types.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The EEW reports of a simulated earthquake and the service's answer texts. Read-only once made
// (DelayReports included); then any thread.

struct TSimEEWReport {
    int ReportNo = 0;
    bool IsFinal = false;
    bool IsCancel = false;    // withdraws the event: answered with its ID and number only
    bool IsAlert = false;     // "警報": the forecast has reached 5弱 in this or an earlier report
    int IssueAfterOrigin = 0; // whole seconds of scenario time
    double Latitude = 0;      // as announced, one decimal
    double Longitude = 0;
    double Magnitude = 0;
    int Depth = 0;           // km
    double MaxIntensity = 0; // forecast maximum
    QString MaxShindo;       // its class text ("4", "5弱" ...)
    QString RegionName;
};

// Epicentre region names by position: the region grid (resource "EpicenterMesh") and the names of
// the EPICENTER table.
class TSimRegionNames final {
public:
    // Main thread, before workers that read EpicenterList start (the list is filled when empty and
    // emptied again, so the process's state is left as found).
    TSimRegionNames();
    // The region of a point; a point on a cell without code takes the nearest coded cell within
    // about 50 km; empty outside the grid.
    QString NameAt(double Latitude, double Longitude) const;

private:
    int CodeAt(int Row, int Column) const;
    QByteArray FMesh;
    std::vector<TEpicenterRec> FNames;
};

class TSimEEWSeries final {
public:
    // The reports of the model's earthquake: the first a couple of seconds after the third station
    // sees the P wave, then at widening intervals, magnitude, position and depth converging on the
    // true values, which the final report carries. Quake picks one of the model's earthquakes; no
    // reports for one it does not have.
    TSimEEWSeries(const TSimSeismicModel& Model, std::uint64_t Seed, const TSimRegionNames& Names,
                  std::size_t Quake = 0);

    // Moves reports to later seconds (whole seconds after the origin) while Taken says that second is
    // already another event's, keeping their order: the service answers one report a second, so two
    // reports issued together would hide one of them from a client polling every second.
    void DelayReports(const std::function<bool(int IssueAfterOrigin)>& Taken);

    // Withdraws the event IssueAfterOrigin seconds after its origin: the reports due from then on
    // are not issued, and a final cancel report (the next number) is issued instead.
    void CancelAt(int IssueAfterOrigin);

    const std::vector<TSimEEWReport>& Reports() const { return FReports; }
    // Whole seconds after the origin of the first detection: the time the report ID is made of.
    int DetectionAfterOrigin() const { return FDetection; }
    // The report the service answers SinceOrigin seconds after the origin: the newest one issued by
    // then, until HoldSec after the final one; nullptr before the first and after that.
    const TSimEEWReport* ReportAt(double SinceOrigin) const;

    static constexpr int HoldSec = 60;

private:
    std::vector<TSimEEWReport> FReports;
    int FDetection = 0;
};

// The service's answer with a report: compact JSON in the service's key order. IssueTime is the
// second the report was published (also its "request_time").
QByteArray SimEEWReportJson(const TSimEEWReport& Report, TDateTime IssueTime, TDateTime OriginTime,
                            const QString& ReportID);
// The service's answer for a second without a report ("データがありません").
QByteArray SimEEWNoDataJson(TDateTime RequestSecond);
