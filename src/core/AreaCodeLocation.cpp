/*
 * Loads two comma-separated resource tables once, then matches an address to the place row that
 * shares the longest start with it. SetAddress takes that row's forecast code, looks the code up
 * in CodeList for its name, and splits the row's place text into a prefecture and a municipality.
 * The four results stay as they are until the next SetAddress call.
 */
#include "AreaCodeLocation.h"

#include "Folders.h"
#include "Log.h"

#include <algorithm>
#include <exception>
#include <memory>

TAreaCodeLocation::TAreaCodeLocation() {
    try {
        // Each AreaName row reads place,code[,more]: only the text up to the second comma is kept
        // as the code, and a row without a comma is skipped.
        if (std::unique_ptr<QStringList> lines = LoadSListFromResource(QStringLiteral("AreaName"))) {
            for (const QString& raw : *lines) {
                const QString line = raw.trimmed();
                const qsizetype comma = line.indexOf(u',');
                if (comma < 0) continue;
                CityList.push_back({line.left(comma), line.mid(comma + 1).section(u',', 0, 0)});
            }
        } else {
            AddErrorLog(QStringLiteral("TAreaCodeLocation.Create"),
                        QStringLiteral("resource AreaName not found"));
        }
        if (std::unique_ptr<QStringList> lines = LoadSListFromResource(QStringLiteral("AreaCode_0"))) {
            for (const QString& line : *lines) {
                const qsizetype comma = line.indexOf(u',');
                if (line.isEmpty() || comma < 0) continue;
                // AreaCode_0 rows read code,name, so the pair is stored name first to match the
                // field order of TAreaCodeRec.
                CodeList.push_back({line.mid(comma + 1), line.left(comma)});
            }
        } else {
            AddErrorLog(QStringLiteral("TAreaCodeLocation.Create"),
                        QStringLiteral("resource AreaCode_0 not found"));
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TAreaCodeLocation.Create"), QString::fromUtf8(e.what()));
    }
}

namespace {

// Counts the equal leading characters: "ABC" against "ABD" gives 2, and an empty string gives 0.
qsizetype CommonPrefixLength(const QString& A, const QString& B) {
    const qsizetype n = std::min(A.size(), B.size());
    qsizetype i = 0;
    while (i < n && A[i] == B[i])
        ++i;
    return i;
}

} // namespace

void TAreaCodeLocation::SetAddress(const QString& Address) {
    try {
        // An empty address clears every result: a stale area beside empty names would describe
        // some earlier address.
        FAreaName.clear();
        FAreaCode.clear();
        FPrefName.clear();
        FCityName.clear();
        const QString address = Address.trimmed();
        if (address.isEmpty()) return;

        // The rows are sorted so that rows sharing a longer prefix stand together: the walk stops
        // at the first row that matches worse than the best so far.
        const TCityRec* kept = nullptr;
        qsizetype best = 0;
        for (const TCityRec& row : CityList) {
            const qsizetype length = CommonPrefixLength(row.City, address);
            // With rows AB, ABC, AX and address ABCD the lengths run 2, 3, 1, so ABC is kept and
            // the walk stops at AX; a later row of only equal length never replaces the earlier
            // one.
            if (length < best) break;
            if (length > best) {
                best = length;
                kept = &row;
            }
        }
        // No row shares even the first character, so all four results stay empty.
        if (!kept) return;

        FAreaCode = kept->Code;
        // There is no break: when several rows carry the code, the name of the last one stands.
        for (const TAreaCodeRec& area : CodeList)
            if (area.Code == FAreaCode) FAreaName = area.Name;

        const QString& city = kept->City;
        for (const QString& pref : {QStringLiteral("東京都"), QStringLiteral("北海道"),
                                    QStringLiteral("京都府"), QStringLiteral("大阪府")}) {
            if (city.startsWith(pref)) {
                FPrefName = pref;
                break;
            }
        }
        // Otherwise the prefecture runs up to the first 県; a place with neither form leaves the
        // prefecture empty and the whole place text as the municipality.
        if (FPrefName.isEmpty()) {
            const qsizetype ken = city.indexOf(u'県');
            if (ken >= 0) FPrefName = city.left(ken + 1);
        }
        FCityName = city.mid(FPrefName.size()).trimmed();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TAreaCodeLocation.setAddress"), QString::fromUtf8(e.what()));
    }
}
