/*
 * Builds the simulated EEW report series for one modelled earthquake and renders the monitor
 * service's JSON answers. TSimRegionNames loads the region grid resource and the epicentre names
 * once, then only reads them. TSimEEWSeries asks the seismic model for P arrivals and maximum
 * intensities and derives a list of reports that converge on the true source. DelayReports and
 * CancelAt may rewrite that list before readers call ReportAt. SimEEWReportJson and
 * SimEEWNoDataJson turn a report, or the lack of one, into the answer body, with issue and origin
 * times supplied by the caller.
 */
#include "SimEEW.h"

#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/ShindoText.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The grid, as NameAt indexes it, starts at 20°N and 120°E with 20 cells per degree, so 600 rows
// reach 50°N and 700 columns reach 155°E.
constexpr int MeshRows = 600;
constexpr int MeshColumns = 700;
// The search radius in cells: 10 cells of 0.05° is half a degree.
constexpr int MeshSearchCells = 10;
// Issue times of the reports after the first, in seconds; an event gets more reports the larger it is.
constexpr int ReportOffsets[] = {0, 1, 2, 3, 5, 7, 10, 14, 19, 25, 32, 40};
// The first report's offset from the true epicentre, shrunk by the same quadratic factor as the
// magnitude error.
constexpr double FirstPositionError = 0.35; // degrees
constexpr double DefaultEEWDepth = 10;      // km: the first reports' depth before it is resolved
// MaxIntensity at or above this sets IsAlert, and IsAlert then stays set for the rest of the
// series.
constexpr double WarningIntensity = 4.5;    // 5弱

// Halves round away from zero; 38.149 becomes 381.49, then 381, then 38.1.
double Round1(double Value) {
    return std::round(Value * 10.0) / 10.0;
}

QString Number1(double Value) {
    return QString::number(Round1(Value), 'f', 1);
}

// Scrambles a 64-bit key into a well-spread value; equal keys give equal results, so a seed
// reproduces the same bearings run after run.
std::uint64_t Mix(std::uint64_t X) {
    X += 0x9e3779b97f4a7c15ULL;
    X = (X ^ (X >> 30)) * 0xbf58476d1ce4e5b9ULL;
    X = (X ^ (X >> 27)) * 0x94d049bb133111ebULL;
    return X ^ (X >> 31);
}

} // namespace

TSimRegionNames::TSimRegionNames()
    : FMesh(ResourceData(QStringLiteral("EpicenterMesh"))) {
    // EpicenterList is process-wide state. When it is empty it is filled only to copy it and is
    // cleared again; when it is already filled it is copied as it stands.
    if (EpicenterList.empty()) {
        PrepareEpicenterList();
        FNames = EpicenterList;
        EpicenterList.clear();
    } else {
        FNames = EpicenterList;
    }
}

// Cells are 4 bytes each, in row-major order, and the code is the first two bytes read as
// little-endian; row 2, column 3 starts at byte (2*700+3)*4 = 5612. A cell outside the grid, or
// beyond a short resource, gives 0, which means no code.
int TSimRegionNames::CodeAt(int Row, int Column) const {
    if (Row < 0 || Row >= MeshRows || Column < 0 || Column >= MeshColumns) return 0;
    const qsizetype offset = (static_cast<qsizetype>(Row) * MeshColumns + Column) * 4;
    if (offset + 4 > FMesh.size()) return 0;
    return qFromLittleEndian<quint16>(FMesh.constData() + offset);
}

QString TSimRegionNames::NameAt(double Latitude, double Longitude) const {
    // 38.1°N gives floor(18.1*20) = row 362, and 142.9°E gives floor(22.9*20) = column 458.
    const int row = static_cast<int>(std::floor((Latitude - 20.0) * 20.0));
    const int column = static_cast<int>(std::floor((Longitude - 120.0) * 20.0));
    int code = 0;
    // Rings widen from the cell itself (radius 0). Each ring visits only its border cells, where
    // max(|dr|,|dc|) equals the radius, top row first, and the search stops at the first non-zero
    // code.
    for (int radius = 0; radius <= MeshSearchCells && code == 0; ++radius)
        for (int dr = -radius; dr <= radius && code == 0; ++dr)
            for (int dc = -radius; dc <= radius && code == 0; ++dc)
                if (std::max(std::abs(dr), std::abs(dc)) == radius) code = CodeAt(row + dr, column + dc);
    // Code 0 never matches, so a point with no coded cell in reach gets an empty name; otherwise
    // the first record carrying the code wins.
    for (const TEpicenterRec& rec : FNames)
        if (rec.Code == code && code != 0) return rec.Name;
    return {};
}

TSimEEWSeries::TSimEEWSeries(const TSimSeismicModel& Model, std::uint64_t Seed, const TSimRegionNames& Names,
                             std::size_t Quake) {
    // An unknown quake index leaves no reports and a detection time of 0.
    if (Quake >= Model.QuakeCount()) return;
    const TSimQuakeSource& quake = Model.QuakeSource(Quake);
    FDetection = static_cast<int>(std::floor(Model.NthPArrival(0, Quake)));
    // The first report comes two seconds after the third station's P arrival, rounded up: an
    // arrival at 7.3 s gives ceil(9.3) = 10.
    const int first = static_cast<int>(std::ceil(Model.NthPArrival(2, Quake) + 2.0));
    // The report count is round(2M - 4), kept between 3 and the 12 offsets: M7.2 gives 10, M5
    // gives 6, M3 gives 3 and M8 gives 12.
    const int count = std::clamp(static_cast<int>(std::lround(2.0 * quake.Magnitude - 4.0)), 3,
                                 static_cast<int>(std::size(ReportOffsets)));
    // The direction of the early position error is the event's own.
    const std::uint64_t eventKey = Seed ^ 0xEE5ULL ^ (static_cast<std::uint64_t>(Quake) << 32);
    // The top 53 bits divided by 2^53 give a fraction in [0, 1), which scales a full turn.
    const double bearing =
        2.0 * std::numbers::pi * static_cast<double>(Mix(eventKey) >> 11) / 9007199254740992.0;
    // M7.2 gives 0.3 + 0.15*2.2 = 0.63, so its first magnitude is 7.2 - 0.63 = 6.57, announced as
    // 6.6.
    const double magnitudeError = 0.3 + 0.15 * std::max(0.0, quake.Magnitude - 5.0);
    bool alert = false;
    for (int k = 0; k < count; ++k) {
        // count is at least 3, so the division is never by zero. remaining falls from 1 to 0,
        // which makes the final report carry the true values, rounded.
        const double progress = static_cast<double>(k) / (count - 1);
        const double remaining = (1.0 - progress) * (1.0 - progress);
        TSimEEWReport report;
        report.ReportNo = k + 1;
        report.IsFinal = k == count - 1;
        report.IssueAfterOrigin = first + ReportOffsets[k];
        // Early magnitudes run low and wobble on their way up.
        const double wobble = (k % 2 == 1) ? 0.1 * (1.0 - progress) : 0.0;
        report.Magnitude = Round1(quake.Magnitude - magnitudeError * remaining + wobble);
        report.Latitude = Round1(quake.Latitude + FirstPositionError * std::cos(bearing) * remaining);
        report.Longitude = Round1(quake.Longitude + FirstPositionError * std::sin(bearing) * remaining);
        // The depth moves from 10 km toward the true depth and is never negative; a 24 km event is
        // announced at 10 km first and at 24 km in the final report.
        report.Depth = static_cast<int>(
            std::lround(std::max(0.0, quake.Depth + (DefaultEEWDepth - quake.Depth) * remaining)));
        // The forecast uses the announced estimates, not the true source, so it changes as the
        // estimates do.
        report.MaxIntensity = Model.MaxIntensity(
            {report.Latitude, report.Longitude, static_cast<double>(report.Depth), report.Magnitude});
        report.MaxShindo = ShindoToText(static_cast<float>(report.MaxIntensity));
        // A warning once issued is not withdrawn by later, weaker forecasts.
        alert = alert || report.MaxIntensity >= WarningIntensity;
        report.IsAlert = alert;
        // The name follows the announced position, so it can change between reports.
        report.RegionName = Names.NameAt(report.Latitude, report.Longitude);
        FReports.push_back(report);
    }
}

void TSimEEWSeries::DelayReports(const std::function<bool(int IssueAfterOrigin)>& Taken) {
    int previous = std::numeric_limits<int>::min();
    for (TSimEEWReport& report : FReports) {
        // Each issue second is at least one past the previous report's, which keeps the seconds
        // strictly increasing. With issues 10, 11 and 12 and only 11 taken, the result is 10, 12
        // and 13. Taken must turn false at some later second, or the loop never ends.
        int issue = std::max(report.IssueAfterOrigin, previous + 1);
        while (Taken(issue))
            ++issue;
        report.IssueAfterOrigin = issue;
        previous = issue;
    }
}

void TSimEEWSeries::CancelAt(int IssueAfterOrigin) {
    // Reports due at or after the cancel second are dropped. The cancel takes the next number
    // after the last kept report, or 1 when none are left.
    std::erase_if(FReports, [IssueAfterOrigin](const TSimEEWReport& R) {
        return R.IssueAfterOrigin >= IssueAfterOrigin;
    });
    TSimEEWReport cancel;
    cancel.ReportNo = FReports.empty() ? 1 : FReports.back().ReportNo + 1;
    cancel.IsFinal = true;
    cancel.IsCancel = true;
    cancel.IssueAfterOrigin = IssueAfterOrigin;
    // The cancel is now the last report, so no earlier report may stay final.
    for (TSimEEWReport& report : FReports)
        report.IsFinal = false;
    FReports.push_back(cancel);
}

const TSimEEWReport* TSimEEWSeries::ReportAt(double SinceOrigin) const {
    const TSimEEWReport* current = nullptr;
    // The scan keeps the last report already issued, which relies on the reports being in
    // ascending issue order. The 1e-6 tolerance lets a SinceOrigin a hair below a whole second
    // count as that second.
    for (const TSimEEWReport& report : FReports)
        if (report.IssueAfterOrigin <= SinceOrigin + 1e-6) current = &report;
    // A final report issued at 42 s is answered until SinceOrigin reaches 102, and from then on
    // nothing is.
    if (current && current->IsFinal && SinceOrigin - current->IssueAfterOrigin >= HoldSec) return nullptr;
    return current;
}

QByteArray SimEEWReportJson(const TSimEEWReport& Report, TDateTime IssueTime, TDateTime OriginTime,
                            const QString& ReportID) {
    auto flag = [](bool Value) { return Value ? QStringLiteral("true") : QStringLiteral("false"); };
    // A cancel names its event only: no position, depth or intensity.
    const bool cancel = Report.IsCancel;
    const QString longitude = cancel ? QString() : Number1(Report.Longitude);
    const QString latitude = cancel ? QString() : Number1(Report.Latitude);
    const QString depth = cancel ? QString() : QString::number(Report.Depth) + QStringLiteral("km");
    const QString compact = QStringLiteral("yyyymmddhhnnss");
    // The text is built by concatenation so that the keys keep the service's order and spacing.
    // For a cancel the position and depth are empty, and calcintensity holds the cancel report's
    // empty class text.
    const QString text =
        QStringLiteral("{\"result\":{\"status\":\"success\",\"message\": \"\",\"is_auth\":true},") +
        QStringLiteral("\"report_time\":\"%1\",")
            .arg(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), IssueTime)) +
        QStringLiteral("\"region_code\":\"\",") +
        QStringLiteral("\"request_time\":\"%1\",").arg(FormatDateTime(compact, IssueTime)) +
        QStringLiteral("\"region_name\":\"%1\",").arg(Report.RegionName) +
        QStringLiteral("\"longitude\":\"%1\",").arg(longitude) +
        QStringLiteral("\"is_cancel\":%1,").arg(flag(cancel)) +
        QStringLiteral("\"depth\":\"%1\",").arg(depth) +
        QStringLiteral("\"calcintensity\":\"%1\",").arg(Report.MaxShindo) +
        QStringLiteral("\"is_final\":%1,").arg(flag(Report.IsFinal)) +
        QStringLiteral("\"is_training\":false,") + QStringLiteral("\"latitude\":\"%1\",").arg(latitude) +
        QStringLiteral("\"origin_time\":\"%1\",").arg(FormatDateTime(compact, OriginTime)) +
        QStringLiteral("\"security\":{\"realm\":\"/kyoshin_monitor/static/jsondata/eew_est/\","
                       "\"hash\":\"b61e4d95a8c42e004665825c098a6de4\"},") +
        QStringLiteral("\"magunitude\":\"%1\",").arg(Number1(Report.Magnitude)) +
        QStringLiteral("\"report_num\":\"%1\",").arg(Report.ReportNo) +
        QStringLiteral("\"request_hypo_type\":\"eew\",") +
        QStringLiteral("\"report_id\":\"%1\",").arg(ReportID) +
        QStringLiteral("\"alertflg\":\"%1\"}")
            .arg(Report.IsAlert ? QStringLiteral("警報") : QStringLiteral("予報"));
    return text.toUtf8();
}

QByteArray SimEEWNoDataJson(TDateTime RequestSecond) {
    // Only request_time is filled; the other fields are empty strings, and the realm and spacing
    // differ from the report answer's.
    const QString text =
        QStringLiteral(
            "{\"result\": {\"status\": \"success\", \"message\": \"データがありません\", \"is_auth\": true}, "
            "\"report_time\": \"\", \"region_code\": \"\", \"request_time\": \"%1\", \"region_name\": \"\", "
            "\"longitude\": \"\", \"is_cancel\": \"\", \"depth\": \"\", \"calcintensity\": \"\", "
            "\"is_final\": \"\", \"is_training\": \"\", \"latitude\": \"\", \"origin_time\": \"\", "
            "\"security\": {\"realm\": \"/webservice/hypo/eew/\", "
            "\"hash\": \"5ca8b8104e01ceef0f061ad597606cbd87b492db\"}, \"magunitude\": \"\", "
            "\"report_num\": \"\", \"request_hypo_type\": \"eew\", \"report_id\": \"\"}")
            .arg(FormatDateTime(QStringLiteral("yyyymmddhhnnss"), RequestSecond));
    return text.toUtf8();
}
