#pragma once

#include <QString>

#include <vector>

// Resolves a postal address ("東京都新宿区西新宿2丁目…") to the forecast area, prefecture and
// municipality it belongs to, from the AreaName and AreaCode_0 tables. Main thread; one instance
// per map-position picker.
class TAreaCodeLocation final {
public:
    struct TCityRec {
        QString City; // prefecture + municipality
        QString Code; // forecast area code
    };
    struct TAreaCodeRec {
        QString Name;
        QString Code;
    };

    TAreaCodeLocation();

    // Resolves Address; the results below describe it until the next call.
    void SetAddress(const QString& Address);

    QString AreaName() const { return FAreaName; }
    QString AreaCode() const { return FAreaCode; }
    QString PrefName() const { return FPrefName; }
    QString CityName() const { return FCityName; }

    // The resolver's rows, AreaName's in file order (the walk depends on it).
    std::vector<TCityRec> CityList;
    std::vector<TAreaCodeRec> CodeList;

private:
    QString FAreaName;
    QString FAreaCode;
    QString FPrefName;
    QString FCityName;
};
