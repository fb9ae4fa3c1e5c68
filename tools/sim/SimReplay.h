#pragma once

#include "core/Types.h"
#include "monitor/KyoshinTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// A folder of recorded monitor answers, found by the service's own file names anywhere below it:
// "yyyymmddhhnnss.KIND.gif" for images and "yyyymmddhhnnss.json" for EEW answers (the service's
// folder layout, or any other). Read-only after construction; any thread.
class TSimReplay final {
public:
    explicit TSimReplay(const QString& Dir);

    bool IsEmpty() const { return FImages.empty() && FReports.empty(); }
    int ImageCount() const { return static_cast<int>(FImages.size()); }
    int ReportCount() const { return static_cast<int>(FReports.size()); }
    // The recording's first and last second (second numbers, SimClock.h): those of the images, or of
    // the reports when there are no images.
    std::int64_t FirstSecond() const { return FFirst; }
    std::int64_t LastSecond() const { return FLast; }
    // The file of a kind and second, or empty.
    QString ImageFile(TKyoshinIndex Kind, std::int64_t Second) const;
    QString ReportFile(std::int64_t Second) const;

private:
    std::map<std::pair<int, std::int64_t>, QString> FImages;
    std::map<std::int64_t, QString> FReports;
    std::int64_t FFirst = 0;
    std::int64_t FLast = 0;
};

// An EEW answer with its times moved by Map: the values of "report_time", "request_time",
// "origin_time" and "report_id" (a time stamp too) are rewritten in their own formats; everything else,
// layout included, stays as recorded. Values that are not times (the empty ones of a no-data answer)
// are left alone.
QByteArray ShiftEEWJson(const QByteArray& Text, const std::function<TDateTime(TDateTime)>& Map);
