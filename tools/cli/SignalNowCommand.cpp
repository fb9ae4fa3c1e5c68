/*
 * Decodes a text log, line by line, into tab-separated warning records. Each line that carries the
 * marker text is decoded into a fresh TEEWRec. The epicenter and the alarmed areas are named from
 * the reference lists, which PrepareEpicenterList and PrepareAreaList load before TSNReferences is
 * made.
 */
#include "CliCommands.h"

#include "eew/SNMonitor.h"

#include "core/DateTimeUtils.h"
#include "core/ReferenceData.h"

#include <QFile>

namespace {

QString StateName(TEEWState State) {
    switch (State) {
    case TEEWState::esLevel:
        return QStringLiteral("esLevel");
    case TEEWState::esTerritory:
        return QStringLiteral("esTerritory");
    case TEEWState::esGridSearch:
        return QStringLiteral("esGridSearch");
    // Every other state, esNone included, prints as esNone.
    default:
        return QStringLiteral("esNone");
    }
}

} // namespace

int RunSignalNowDecode(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1) {
        Err << "usage: tolvo-cli signalnow-decode FILE\n";
        return 2;
    }
    QFile file(Args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        Err << "tolvo-cli: cannot read " << Args.first() << '\n';
        return 2;
    }
    PrepareEpicenterList();
    PrepareAreaList();
    const TSNReferences refs;
    const auto time = [](TDateTime Value) {
        return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Value);
    };
    const auto flag = [](bool Value) { return Value ? QStringLiteral("1") : QStringLiteral("0"); };
    // A trailing CR is dropped, so CRLF files match the same as LF-only ones.
    for (QString line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        // Lines without the marker, and lines that DecodeSignalNowData rejects, are skipped
        // silently; the exit code is 0 however many lines decode.
        if (!line.contains(QStringLiteral("データ受信"))) continue;
        TEEWRec rec;
        // A fresh record for each line, so no field carries over from the line before.
        rec.Init(TAppType::apExpress);
        if (!DecodeSignalNowData(line, rec)) continue;
        int code = 0;
        // A cancellation prints an empty epicenter name; code is filled by the lookup and is not
        // printed.
        const QString epicenter = rec.IsCancel ? QString() : refs.GetEpicenterName(rec.Epicenter, code);
        // Fourteen fields in this order; latitude (Y), longitude (X) and magnitude are printed
        // with one decimal.
        const QStringList fields{StateName(rec.State),
                                 flag(rec.IsCancel),
                                 time(rec.ReportTime),
                                 time(rec.OccurTime),
                                 rec.ReportID,
                                 QString::number(rec.ReportNo),
                                 flag(rec.IsFinal),
                                 QString::number(rec.Epicenter.Y, 'f', 1),
                                 QString::number(rec.Epicenter.X, 'f', 1),
                                 QString::number(rec.DepthInt),
                                 QString::number(rec.Magnitude, 'f', 1),
                                 rec.DataAccuracy,
                                 epicenter,
                                 refs.GetAreaNames(rec.AlarmedAreas).join(u',')};
        Out << fields.join(u'\t') << '\n';
    }
    return 0;
}
