/*
 * Loads a grid of plate-surface cells and uses it to find the plate surface nearest a hypocentre,
 * then renders a vertical section along that plate's stored bearing. A worker thread owns the
 * grid. Execute loads it once, then pops requests from PlateRequestQueue. Serve runs
 * FindNearestPoint, then DrawCrossSection (which takes its samples from SectionSamples), and hands
 * the image to the request's ResultProc through SyncToMainThread. Grid pixels are five times finer
 * than cells, so cell = pixel / 5. A request with no plate nearby, or whose cell lies 15 km deep
 * or less, gets no callback.
 */
#include "PlateCrossSection.h"

#include "MapGlyphs.h"

#include "core/AppState.h"
#include "core/Folders.h"
#include "core/Geodesy.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr float MinSectionDepth = 15;

// Index into Depth and Bearing: 0 for the Pacific plate, 1 for any other value.
int Plate(TSelectedPlate P) {
    return P == TSelectedPlate::spPacific ? 0 : 1;
}

} // namespace

QString PlateName(TSelectedPlate Plate) {
    return Plate == TSelectedPlate::spPacific ? QStringLiteral("太平洋プレート")
                                              : QStringLiteral("フィリピン海プレート");
}

// Longitude maps linearly and latitude through the Mercator-style ordinate asinh(tan(latitude)),
// taken relative to the one at 36.472 N, then both are scaled into grid pixels.
TPoint PlateGridPoint(TPointF LonLat) {
    auto m = [](double Deg) { return std::asinh(std::tan(Deg * static_cast<double>(0.0174532923847437f))); };
    const double x = 90.2918014526367 * 0.709505 * (LonLat.X - 134.0) + 1025;
    const double y = 90.2918014526367 * 0.996 * (-40.743664) * (m(LonLat.Y) - m(36.472)) + 1200 - 3;
    // A non-finite result becomes -1000000 and a finite one is clamped to plus or minus 1000000,
    // so the callers' range checks reject it rather than the int conversion overflowing.
    auto toInt = [](double V) {
        return std::isfinite(V) ? static_cast<int>(std::clamp(std::lround(V), -1000000L, 1000000L))
                                : -1000000;
    };
    return {toInt(x), toInt(y)};
}

void TPlateGrid::Load() {
    Load(ResourceData(QStringLiteral("PlatesDat")));
}

// Each record holds two uint16 values (column, row), then six floats: longitude, latitude, two
// depths and two bearings, copied in host byte order. A cell outside the grid stops the reading,
// and the cells already stored stay. A partial record at the end is logged after every full record
// has been stored.
void TPlateGrid::Load(const QByteArray& Data) {
    constexpr qsizetype size = 28;
    qsizetype at = 0;
    for (; at + size <= Data.size(); at += size) {
        std::uint16_t xy[2];
        float f[6];
        std::memcpy(xy, Data.constData() + at, sizeof xy);
        std::memcpy(f, Data.constData() + at + 4, sizeof f);
        TPlates cell;
        cell.APoint = {xy[0], xy[1]};
        cell.LonLat = {f[0], f[1]};
        cell.Depth = {f[2], f[3]};
        cell.Bearing = {f[4], f[5]};
        if (cell.APoint.X >= PlateGridColumns || cell.APoint.Y >= PlateGridRows) {
            AddErrorLog(QStringLiteral("TPlateCrossSection.LoadData"),
                        QStringLiteral("cell %1,%2 outside the grid").arg(cell.APoint.X).arg(cell.APoint.Y));
            return;
        }
        Set(cell);
    }
    if (at != Data.size())
        AddErrorLog(QStringLiteral("TPlateCrossSection.LoadData"),
                    QStringLiteral("record cut short at byte %1").arg(at));
}

// Storage is column-major: slot = column * 480 + row. Setting the same cell twice replaces it and
// counts it only once.
void TPlateGrid::Set(const TPlates& Cell) {
    auto& slot = FCells[static_cast<std::size_t>(Cell.APoint.X) * PlateGridRows + Cell.APoint.Y];
    if (!slot) ++FCount;
    slot = std::make_unique<TPlates>(Cell);
}

// Out-of-range and empty cells both give nullptr, so callers can probe neighbours without checking
// bounds.
const TPlates* TPlateGrid::At(int Column, int Row) const {
    if (Column < 0 || Row < 0 || Column >= PlateGridColumns || Row >= PlateGridRows) return nullptr;
    return FCells[static_cast<std::size_t>(Column) * PlateGridRows + Row].get();
}

// Scans the 33 x 33 cells around the hypocentre's cell. For each plate it keeps the smallest
// sqrt(depth difference² + h²), where h comes from GetHubenyDistance. For example, h = 30 with
// depths 50 and 10 gives sqrt(40² + 30²) = 50. A plate depth of 0 means the plate is absent there
// and is skipped.
void FindNearestPoint(const TPlateGrid& Grid, TPlateRequestRec& R) {
    R.Distance = -1;
    R.CoordPoint = PlateGridPoint(R.LonLat);
    const int cx = R.CoordPoint.X / 5, cy = R.CoordPoint.Y / 5;
    // Integer division truncates towards zero (-3 / 5 = 0), so negative pixels need their own
    // test.
    if (R.CoordPoint.X < 0 || R.CoordPoint.Y < 0 || cx >= PlateGridColumns || cy >= PlateGridRows) return;
    // Only distances below 9999 count as found.
    std::array<double, 2> best{9999, 9999};
    std::array<bool, 2> found{false, false};
    for (int y = cy - 16; y <= cy + 16; ++y)
        for (int x = cx - 16; x <= cx + 16; ++x) {
            const TPlates* p = Grid.At(x, y);
            if (!p) continue;
            const double h = GetHubenyDistance(R.LonLat, p->LonLat);
            for (int k = 0; k < 2; ++k) {
                if (p->Depth[k] == 0) continue;
                const double d = std::sqrt(std::pow(R.Depth - p->Depth[k], 2) + h * h);
                if (d < best[k]) {
                    best[k] = d;
                    found[k] = true;
                }
            }
        }
    if (!found[0] && !found[1]) return;
    // The nearer plate wins. On a tie, best[0] < best[1] is false, so the Philippine Sea plate is
    // chosen.
    const int k = found[0] && found[1] ? (best[0] < best[1] ? 0 : 1) : (found[0] ? 0 : 1);
    R.SelectedPlate = k == 0 ? TSelectedPlate::spPacific : TSelectedPlate::spPhilippines;
    R.Distance = static_cast<int>(std::lround(std::min(best[k], 1e6)));
}

// Starts at the cell's origin pixel and steps 7.5 pixels at a time, at most 128 steps, along the
// bearing and then the opposite way. Bearing 30 gives -150 for the return walk, and -20 gives 160.
// A walk stops at the grid edge, at a missing cell, or at a depth of 15 km or less. Cells holding
// -9999 continue it. Indices are +j forward, 0 at the centre and -j backward, stored in that
// order.
std::vector<TPointListRec> SectionSamples(const TPlateGrid& Grid, const TPlateRequestRec& R) {
    std::vector<TPointListRec> samples;
    if (R.CoordPoint.X < 0 || R.CoordPoint.Y < 0 || R.CoordPoint.X >= PlateGridWidth ||
        R.CoordPoint.Y >= PlateGridHeight)
        return samples;
    const int k = Plate(R.SelectedPlate);
    const int cx = R.CoordPoint.X / 5, cy = R.CoordPoint.Y / 5;
    const TPlates* p = Grid.At(cx, cy);
    if (!p || !(p->Depth[k] > MinSectionDepth)) return samples;
    const double ox = cx * 5.0, oy = cy * 5.0;
    auto walk = [&](double Theta, int Sign) {
        const double rad = Theta * M_PI / 180;
        for (int j = 1; j <= 128; ++j) {
            const long x = std::lround(ox + std::cos(rad) * 7.5 * j),
                       y = std::lround(oy + std::sin(rad) * 7.5 * j);
            if (x < 0 || y < 0 || x >= PlateGridWidth || y >= PlateGridHeight) break;
            const TPlates* c = Grid.At(static_cast<int>(x / 5), static_cast<int>(y / 5));
            if (!c || !(c->Depth[k] > MinSectionDepth || c->Depth[k] == PlateNoValue)) break;
            samples.push_back({Sign * j, {}, static_cast<int>(std::lround(c->Depth[k]))});
        }
    };
    const double theta = p->Bearing[k];
    walk(theta, 1);
    samples.push_back({0, {}, static_cast<int>(std::lround(p->Depth[k]))});
    walk(theta > 0 ? theta - 180 : theta + 180, -1);
    return samples;
}

// The caption box sits in the top-right corner. Each drawn sample goes at x = 28 + 3k and y =
// depth / 2, so depth 100 lands on row 50. A null image means no section.
QImage DrawCrossSection(const TPlateGrid& Grid, const TPlateRequestRec& R) {
    std::vector<TPointListRec> samples = SectionSamples(Grid, R);
    if (samples.empty() || R.ImageSize.Width <= 0 || R.ImageSize.Height <= 0) return {};
    QImage image(R.ImageSize.Width, R.ImageSize.Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF303030);
    QPainter p(&image);
    const QString caption = QString::number(R.LonLat.X, 'f', 2) + QStringLiteral("E ") +
                            QString::number(R.LonLat.Y, 'f', 2) + QStringLiteral("N  ") +
                            QString::number(R.Depth) + QStringLiteral("km");
    const QFontMetrics fm(p.font());
    const int cw = fm.horizontalAdvance(caption), ch = fm.height();
    p.fillRect(QRect(image.width() - cw - 12, 4, cw + 8, ch + 8), QColor::fromRgba(0xFF505050));
    p.setPen(QColor::fromRgba(0xFFF0F0F0));
    p.drawText(QRect(image.width() - cw - 8, 8, cw, ch), Qt::AlignLeft | Qt::AlignVCenter, caption);

    // Sorting by Index, largest first, puts the forward end on the left and the backward end on
    // the right.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const TPointListRec& A, const TPointListRec& B) { return A.Index > B.Index; });
    int k = 0;
    int epicentreX = -1;
    for (const TPointListRec& s : samples) {
        // k advances only for drawn samples, so the -9999 samples leave no horizontal gap.
        if (!(s.Depth > MinSectionDepth)) continue;
        const int x = 28 + 3 * k, y = s.Depth / 2;
        if (s.Index == 0) epicentreX = x;
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
            p.fillRect(QRect(x - 1, y - 1, 2, 2), Qt::white);
        ++k;
    }
    // The epicentre glyph is centred at the centre sample's column and at the request's own depth,
    // on the same half scale.
    if (epicentreX >= 0) DrawMapGlyph(p, GlyphEpicentre, QRect(epicentreX - 8, R.Depth / 2 - 8, 16, 16));
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(2, 0, 18, 10), Qt::AlignCenter, QStringLiteral("km"));
    // Label c sits at y = 25c, which is depth 50c km under y = depth / 2.
    for (int c = 1; c <= image.height() / 25; ++c)
        p.drawText(QRect(2, 25 * c - 5, 18, 10), Qt::AlignCenter, QString::number(c * 50));
    p.setOpacity(0.5);
    p.drawLine(QPointF(22.5, 0), QPointF(22.5, image.height()));
    return image;
}

// The queue is shared and created only when it does not exist yet.
TPlateCrossSection::TPlateCrossSection() {
    if (!PlateRequestQueue) PlateRequestQueue = std::make_unique<TThreadList<TPlateRequestRec>>();
}

// The thread is stopped before pending requests are dropped.
TPlateCrossSection::~TPlateCrossSection() {
    FThread.Stop();
    if (PlateRequestQueue) PlateRequestQueue->Clear();
}

void TPlateCrossSection::Start() {
    FThread.Start([this] { Execute(); }, "PlateSection");
}

// Distance below 0 means no plate was found, and nothing is delivered. A drawing exception is
// logged and leaves the image null, which also skips the callback.
void TPlateCrossSection::Serve(TPlateRequestRec& R) {
    FindNearestPoint(FGrid, R);
    if (R.Distance < 0) return;
    QImage image;
    try {
        image = DrawCrossSection(FGrid, R);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TPlateCrossSection.DrawCrossSection"), QString::fromUtf8(e.what()));
    }
    if (image.isNull() || !R.ResultProc) return;
    SyncToMainThread([&] { R.ResultProc(&image, R.Distance, R.SelectedPlate); }, FThread.TerminatedFlag());
}

// The grid is loaded on the worker thread before any request is served. After each served request
// the loop pops again, so the queue is drained before it waits. A failing request is logged
// without ending the loop.
void TPlateCrossSection::Execute() {
    LoadData();
    while (!FThread.Terminated() && !AppTerminating) {
        if (std::unique_ptr<TPlateRequestRec> r = PopThreadList(PlateRequestQueue.get())) {
            try {
                Serve(*r);
            } catch (const std::exception& e) {
                AddErrorLog(QStringLiteral("TPlateCrossSection.Execute"), QString::fromUtf8(e.what()));
            }
            continue;
        }
        PlateRequestSignal.WaitFor(IdleSafetyWait); // woken by each request and a stop
    }
}
