/*
 * Indexes a folder of recorded monitor answers by second and rewrites the times inside recorded
 * EEW answers. The constructor walks the tree once and files each recognised name into one of two
 * maps keyed by second number, then derives the first and last second; the lookups only read those
 * maps. ShiftEEWJson copies the text through unchanged except for the quoted values of four time
 * fields, which it parses, passes through Map and formats back.
 */
#include "SimReplay.h"

#include "SimClock.h"
#include "SimModel.h"

#include "core/DateParse.h"
#include "core/DateTimeUtils.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

TSimReplay::TSimReplay(const QString& Dir) {
    static const QRegularExpression imageName(QStringLiteral(R"(^(\d{14})\.([a-z0-9_]+)\.gif$)"));
    static const QRegularExpression reportName(QStringLiteral(R"(^(\d{14})\.json$)"));
    // An empty Dir leaves both maps empty and the first and last seconds at 0.
    if (Dir.isEmpty()) return;
    QDirIterator it(Dir, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (const auto m = imageName.match(name); m.hasMatch()) {
            TKyoshinIndex kind;
            const TDateTime time = StrToDateTimeEx(m.captured(1));
            // Names whose stamp does not parse (time 0 or less) or whose kind is unknown are
            // skipped; two files with the same kind and second keep whichever the iteration
            // reaches last.
            if (time > 0 && SimKindFromURLText(m.captured(2), kind))
                FImages[{static_cast<int>(kind), SecondNumber(time)}] = it.filePath();
        } else if (const auto r = reportName.match(name); r.hasMatch()) {
            const TDateTime time = StrToDateTimeEx(r.captured(1));
            if (time > 0) FReports[SecondNumber(time)] = it.filePath();
        }
    }
    std::vector<std::int64_t> seconds;
    // The map is ordered by (kind, second), so seconds from different kinds are not sorted; hence
    // the scan with minmax_element below.
    for (const auto& [key, file] : FImages)
        seconds.push_back(key.second);
    if (seconds.empty())
        for (const auto& [second, file] : FReports)
            seconds.push_back(second);
    if (seconds.empty()) return;
    const auto [first, last] = std::minmax_element(seconds.begin(), seconds.end());
    FFirst = *first;
    FLast = *last;
}

QString TSimReplay::ImageFile(TKyoshinIndex Kind, std::int64_t Second) const {
    const auto it = FImages.find({static_cast<int>(Kind), Second});
    return it == FImages.end() ? QString() : it->second;
}

QString TSimReplay::ReportFile(std::int64_t Second) const {
    const auto it = FReports.find(Second);
    return it == FReports.end() ? QString() : it->second;
}

QByteArray ShiftEEWJson(const QByteArray& Text, const std::function<TDateTime(TDateTime)>& Map) {
    static const QRegularExpression field(
        QStringLiteral(R"re("(report_time|request_time|origin_time|report_id)"(\s*:\s*)"([^"]*)")re"));
    const QString source = QString::fromUtf8(Text);
    QString out;
    out.reserve(source.size());
    // done is the index in source up to which text has already been copied to out.
    qsizetype done = 0;
    auto matches = field.globalMatch(source);
    while (matches.hasNext()) {
        const auto m = matches.next();
        const QString value = m.captured(3);
        QString shifted;
        if (m.captured(1) == QStringLiteral("report_time")) {
            const TDateTime t = StrToDateTimeEx2(value);
            if (t > 0) shifted = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Map(t));
        } else {
            const TDateTime t = StrToDateTimeEx(value);
            if (t > 0) shifted = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Map(t));
        }
        // A value that did not parse leaves done unchanged, so the next copy carries the original
        // value through as it was.
        if (shifted.isEmpty()) continue;
        // Only capture 3 is replaced, so the field name, the quotes and the spacing around the
        // colon stay as recorded.
        out += QStringView(source).mid(done, m.capturedStart(3) - done);
        out += shifted;
        done = m.capturedEnd(3);
    }
    out += QStringView(source).mid(done);
    return out.toUtf8();
}
