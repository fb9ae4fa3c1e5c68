#pragma once

#include <QByteArray>

#include <vector>

// P and S travel times from the built-in travel-time table (resource "SojihyoData": rows of
// 16 P times, 16 S times in ms for depths 0, 10 ... 150 km, and the epicentral distance in km).
// Read-only after construction; any thread.
class TTravelTimeTable final {
public:
    // Loads the resource; an empty or malformed one leaves the table empty (logged by the caller
    // through IsEmpty), and the times then come from constant wave speeds.
    TTravelTimeTable();
    explicit TTravelTimeTable(const QByteArray& Data);

    bool IsEmpty() const { return FRows.empty(); }
    // Seconds after the origin at which the P and S waves reach a point at DistanceKm (epicentral)
    // from a hypocentre at DepthKm. Linear between rows and depth columns; depths beyond 150 km add
    // the extra path at crustal speeds; distances beyond the table continue its last slope.
    void Times(double DistanceKm, double DepthKm, double& P, double& S) const;

private:
    struct TRow {
        double P[16];
        double S[16];
        double Distance;
    };
    std::vector<TRow> FRows;
};
