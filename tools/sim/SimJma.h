#pragma once

#include "SimModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The JMA information service as tolvo-sim serves it: the earthquake and tsunami lists and their
// detail documents, each published at a second of service time. A list answer holds every entry
// published by then, newest first, and carries the Last-Modified of the newest; the documents are
// ASCII with \uXXXX escapes, as the service writes them. Read-only once made; any thread.
class TSimJma final {
public:
    struct TDoc {
        bool Tsunami = false;
        std::int64_t PublishSecond = 0;
        QJsonObject ListEntry; // without "json" for recorded lists (their entries are served as they are)
        QString FileName;
        QByteArray Body;
    };

    // A folder laid out like tests/fixtures/jma (quake/list.json, quake/<name>.json, tsunami/…): the
    // recorded lists and documents, all published at StartSecond. Empty when the folder has none.
    static std::unique_ptr<TSimJma> FromFolder(const QString& Dir, std::int64_t StartSecond);

    // What JMA publishes after a simulated earthquake: 震度速報 (VXSE51) about 1.5 min after the origin,
    // 震源に関する情報 (VXSE52), then 震源・震度情報 (VXSE53) with the model's intensities; with Tsunami a
    // tsunami warning (VTSE41) for the coasts nearest to the epicentre and an observation (VTSE52).
    // ServedSecond gives the service second of a moment that many scenario seconds after the origin.
    static std::unique_ptr<TSimJma>
    FromQuake(const TSimSeismicModel& Model, std::size_t Quake, std::int64_t OriginSecond,
              const QString& RegionName, bool Tsunami,
              const std::function<std::int64_t(double AfterOrigin)>& ServedSecond);

    bool IsEmpty() const { return FDocs.empty() && FRecordedList[0].isEmpty() && FRecordedList[1].isEmpty(); }
    const std::vector<TDoc>& Docs() const { return FDocs; }

    // The list at service second Now and its Last-Modified text (an HTTP date).
    QByteArray List(bool Tsunami, std::int64_t Now, QByteArray& LastModified) const;
    // A detail document published by Now; nullopt for an unknown (or refused) name.
    std::optional<QByteArray> Detail(bool Tsunami, const QString& Name, std::int64_t Now) const;

    // Non-ASCII characters of a JSON text written as \uXXXX escapes.
    static QByteArray AsciiJson(const QJsonObject& Object);
    static QByteArray HttpDate(std::int64_t Second);

private:
    std::vector<TDoc> FDocs;
    QByteArray FRecordedList[2]; // replay: the lists as recorded
    std::int64_t FRecordedSecond = 0;
};
