/*
 * Builds a strip of per-half-minute intensity columns spanning four hours, with a header of
 * half-hour ticks, hour labels and triangular event marks. Each call to Step takes one record. A
 * TTimeSliderRec goes to UpdateArray, which averages readings per row, rolls the four
 * TSliderBitmap hours forward when the half minute advances, writes the column into the hour that
 * holds it and recopies every hour. A TSliderHistRec adds a mark. Slider columns count back from
 * the right edge, where column SliderWidth - 1 is FBaseTime. Each hour is read from and written
 * back to a PNG cache named after its hour.
 */
#include "TimeSlider.h"

#include "config/Options.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "monitor/MonitorShared.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr int CheckBlockFrom = 10;
constexpr int CheckBlockTo = 20;
constexpr int MaxZeroPixels = 8;
constexpr int ScaleSteps = 5; // half-hour marks in the header

QString ErrorOf(const std::exception& E) {
    return QString::fromUtf8(E.what());
}

// Whole seconds of T since day 0, rounded to the millisecond first so that a value a hair below a
// second does not fall into the one before.
long long WholeSeconds(TDateTime T) {
    return static_cast<long long>(std::floor(std::round(T * 86400000.0) / 1000.0));
}

TDateTime FromSeconds(long long Seconds) {
    return static_cast<double>(Seconds) / 86400.0;
}

} // namespace

// Floors to a multiple of 30 seconds. ((s % 30) + 30) % 30 keeps the remainder non-negative, so s
// = 125 gives 120 and s = -5 gives -30.
TDateTime HalfMinuteOf(TDateTime T) {
    const long long s = WholeSeconds(T);
    return FromSeconds(s - ((s % 30) + 30) % 30);
}

// 0 stands for "rejected" when T lies more than SliderSpanMinutes from Now. UpdateArray tests for
// it.
TDateTime SliderHalfMinute(TDateTime T, TDateTime Now) {
    if (std::fabs(T - Now) > SliderSpanMinutes * 60 * OneSecond) return 0;
    return HalfMinuteOf(T);
}

TDateTime HalfHourOf(TDateTime T) {
    const long long s = WholeSeconds(T);
    return FromSeconds(s - ((s % 1800) + 1800) % 1800);
}

// Example: 10:47:12 gives 10:00:00.
TDateTime HourOf(TDateTime T) {
    const long long s = WholeSeconds(T);
    return FromSeconds(s - ((s % 3600) + 3600) % 3600);
}

// Rounding absorbs floating error in day fractions. A = 10:00 and B = 10:01 give 2, and the result
// is negative when B is before A.
int HalfMinutesBetween(TDateTime A, TDateTime B) {
    return static_cast<int>(std::llround((B - A) * 86400.0 / 30.0));
}

// Without an option store, the defaults of TTimeSliderSettings stay.
TTimeSliderSettings TTimeSliderSettings::FromOptions() {
    TTimeSliderSettings s;
    if (!Options) return s;
    const TOptionsTimeSlider& o = *Options->FOptionsTimeSlider;
    s.Trace64Min = o.Trace64Min();
    s.EEW = o.EEW();
    s.KishouChou = o.kishouChou();
    s.Hinet = o.Hinet();
    s.Kyoshin = o.Kyoshin();
    s.ScaleInSlider = o.ScaleInSlider();
    s.HeaderColor = o.HeaderColor();
    s.MarkerPosTolerance = o.MarkerPosTolerance();
    s.MaxSpotError = o.MaxSpotError();
    return s;
}

// The same name serves loading and saving, so a file follows its hour.
QString SliderCacheFile(const QString& Dir, TDateTime Hour) {
    return Dir + QStringLiteral("/SliderImage_") + FormatDateTime(QStringLiteral("yyyymmddhh"), Hour) +
           QStringLiteral(".png");
}

// ---- One hour.

TSliderBitmap::TSliderBitmap(TDateTime T, int Index, const TTimeSliderSettings& Settings,
                             const TColorScale& Scale, const QString& CacheDir)
    : FDateTime(HourOf(T) - Index / 24.0)
    , FBitmap(HourColumns, SliderRows, QImage::Format_ARGB32)
    , FIndex(Index)
    , FSettings(Settings)
    , FColorScale(Scale)
    , FCacheDir(CacheDir) {
    // The hour starts at T's hour minus Index hours: index 0 is the current hour and 3 the oldest.
    // The cache is tried first, and a blank hour is drawn otherwise.
    if (!LoadFile()) Clear();
}

// Writes the image back, whether it was loaded or drawn. An empty CacheDir disables the cache.
TSliderBitmap::~TSliderBitmap() {
    if (FCacheDir.isEmpty()) return;
    const QString file = SliderCacheFile(FCacheDir, FDateTime);
    if (!FBitmap.save(file, "PNG"))
        AddErrorLog(QStringLiteral("TSliderBitmap.Destroy"), QStringLiteral("cannot save ") + file);
}

// A file is used only when it decodes at the expected size and the 11 x 11 block from pixel 10 to
// 20 holds at most 8 fully transparent pixels.
bool TSliderBitmap::LoadFile() {
    FFileLoaded = false;
    if (FCacheDir.isEmpty()) return false;
    const QString file = SliderCacheFile(FCacheDir, FDateTime);
    if (!QFile::exists(file)) return false;
    QImage image(file);
    bool usable = !image.isNull() && image.width() == HourColumns && image.height() == SliderRows;
    if (usable) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        // A hour drawn by us has no transparent pixels; a block full of them is a damaged file.
        int zeros = 0;
        for (int y = CheckBlockFrom; y <= CheckBlockTo; ++y)
            for (int x = CheckBlockFrom; x <= CheckBlockTo; ++x)
                if (image.pixel(x, y) == 0) ++zeros;
        usable = zeros <= MaxZeroPixels;
    }
    if (!usable) {
        AddLog(TLogType::ltInfo, QStringLiteral("TSliderBitmap.Create"),
               QStringLiteral("キャッシュを使いません（壊れています）: ") + file);
        return false;
    }
    FBitmap = image;
    FFileLoaded = true;
    return true;
}

// The background is colour index 0. Columns 0 and HourColumns / 2 get the ScaleInSlider colour as
// the hour and half-hour lines.
void TSliderBitmap::Clear() {
    try {
        FBitmap.fill(FColorScale.IndexToColor(0));
        for (int y = 0; y < SliderRows; ++y) {
            FBitmap.setPixel(0, y, FSettings.ScaleInSlider);
            FBitmap.setPixel(HourColumns / 2, y, FSettings.ScaleInSlider);
        }
        FDirty = false;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSliderBitmap.Clear"), ErrorOf(e));
    }
}

// When the computed hour equals the held one (compared in half minutes), the current image is
// kept, so a cache read at construction survives the first record.
void TSliderBitmap::ResetFirst(TDateTime T, int Index) {
    FIndex = Index;
    const TDateTime hour = HourOf(T) - Index / 24.0;
    if (HalfMinutesBetween(FDateTime, hour) == 0) return;
    FDateTime = hour;
    if (!LoadFile()) Clear();
}

// Always blank, ignoring the cache; used when hours roll forward.
void TSliderBitmap::Reset(TDateTime T, int Index) {
    FIndex = Index;
    FDateTime = HourOf(T) - Index / 24.0;
    FFileLoaded = false;
    Clear();
}

// s is the slider column of the hour's first column, placed so that the base half minute lands at
// SliderWidth - 1. With the hour at 10:00 and the base at 10:20, s = SliderWidth - 41. A negative
// s crops the hour's left part, and the right side is cut at SliderWidth. Source mode replaces
// pixels instead of blending them.
void TSliderBitmap::CopyBitmapTo(QImage& Slider, TDateTime BaseTime) const {
    try {
        const int s = SliderWidth - 1 - HalfMinutesBetween(FDateTime, HalfMinuteOf(BaseTime));
        if (s + HourColumns < 0 || s >= SliderWidth) return;
        QPainter painter(&Slider);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (s < 0)
            painter.drawImage(QPoint(0, SliderHeaderHeight), FBitmap,
                              QRect(-s, 0, s + HourColumns, SliderRows));
        else
            painter.drawImage(QPoint(s, SliderHeaderHeight), FBitmap,
                              QRect(0, 0, std::min(HourColumns, SliderWidth - s), SliderRows));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSliderBitmap.CopyBitmapTo"), ErrorOf(e));
    }
}

// c is T's half minute within this hour, and T outside the hour is ignored. faultyAfter turns
// MaxSpotError seconds into half minutes: 300 gives 10. A row whose ConCounts exceeds that is
// replaced by the mean of its neighbours. Edge rows have only one neighbour, which is used on both
// sides.
void TSliderBitmap::SetData(const TSSData& Scales, TDateTime T) {
    try {
        const int c = HalfMinutesBetween(FDateTime, HalfMinuteOf(T));
        if (c < 0 || c >= HourColumns) return;
        const int faultyAfter = FSettings.MaxSpotError / 30;
        for (int r = 0; r < SliderRows; ++r) {
            int v = Scales.CalcScales[r];
            if (Scales.ConCounts[r] > faultyAfter) {
                // A row that stays high for minutes is a faulty station: show its neighbours instead.
                const int above = r == 0 ? Scales.CalcScales[1] : Scales.CalcScales[r - 1];
                const int below =
                    r == SliderRows - 1 ? Scales.CalcScales[SliderRows - 2] : Scales.CalcScales[r + 1];
                v = static_cast<int>(std::lround((above + below) / 2.0));
            }
            // Values below Trace64Min or above 99 become 0 and paint the background, except on the
            // hour and half-hour columns, where the scale line is kept.
            if (v < FSettings.Trace64Min || v > 99) v = 0;
            TAlphaColor colour = FColorScale.IndexToColor(v);
            if (v == 0)
                colour =
                    (c == 0 || c == HourColumns / 2) ? FSettings.ScaleInSlider : FColorScale.IndexToColor(0);
            FBitmap.setPixel(c, r, colour);
        }
        FDirty = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSliderBitmap.SetData"), ErrorOf(e));
    }
}

// ---- The slider.

TTimeSlider::TTimeSlider(const TTimeSliderSettings& Settings, const QString& CacheDir)
    : FSettings(Settings)
    , FCacheDir(CacheDir)
    , FBitmap(SliderWidth, SliderHeight, QImage::Format_ARGB32) {
    // The whole image takes the header colour, then the strip area takes the index-0 colour.
    FBitmap.fill(FSettings.HeaderColor);
    {
        QPainter painter(&FBitmap);
        painter.fillRect(0, SliderHeaderHeight, SliderWidth, SliderRows,
                         QColor::fromRgba(FColorScale.IndexToColor(0)));
    }
    const TDateTime now = NowJST();
    // Hours 0 to 3 are built newest first, each from the cache when it can be.
    for (int i = 0; i < 4; ++i)
        FBitmaps.push_back(std::make_unique<TSliderBitmap>(now, i, FSettings, FColorScale, FCacheDir));
    if (!SliderQueue) SliderQueue = std::make_unique<TThreadList<TTimeSliderRec>>();
    if (!SliderHistQueue) SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
    // ResetAccum(true) zeroes every ConCounts entry.
    ResetAccum(true);
    // The hours read back live on in memory; they are written again when the slider goes.
    if (!FCacheDir.isEmpty()) {
        const QDir dir(FCacheDir);
        for (const QString& name : dir.entryList({QStringLiteral("SliderImage_*.png")}, QDir::Files))
            QFile::remove(dir.filePath(name));
    }
    // The past hours read back show at once, before the first record.
    for (int i = 3; i >= 0; --i)
        FBitmaps[static_cast<std::size_t>(i)]->CopyBitmapTo(FBitmap, HalfMinuteOf(now));
}

TTimeSlider::~TTimeSlider() {
    FBitmaps.clear(); // each hour saves its file
    // The last base time is stored only once a record has set it.
    if (Options && FBaseTime != 0)
        Options->FOptionsNonUI->SetSliderLastTime(
            FormatDateTime(QStringLiteral("yyyymmddhhnnss"), FBaseTime));
    SliderQueue.reset();
    SliderHistQueue.reset();
}

// at() throws std::out_of_range for an Index outside 0 to 3.
const TSliderBitmap& TTimeSlider::HourBitmap(int Index) const {
    return *FBitmaps.at(static_cast<std::size_t>(Index));
}

// Takes at most one record per call, slider data before marks. Returns false when both queues are
// empty or on an exception. The header is redrawn only when the base time moved or a mark arrived.
bool TTimeSlider::Step() {
    try {
        bool headerChanged = false;
        if (std::unique_ptr<TTimeSliderRec> rec = PopThreadList(SliderQueue.get())) {
            const TDateTime base = FBaseTime;
            UpdateArray(*rec);
            headerChanged = FBaseTime != base;
        } else if (std::unique_ptr<TSliderHistRec> mark = PopThreadList(SliderHistQueue.get())) {
            AddToHistList(std::move(mark));
            headerChanged = true;
        } else {
            return false;
        }
        if (headerChanged) DrawHeader();
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.Timer1Timer"), ErrorOf(e));
        return false;
    }
}

// Runs when the base half minute advances. ConCounts counts consecutive half minutes in which a
// row's average exceeded Trace64Min and goes back to 0 otherwise. With Trace64Min 10, an average
// of 15 adds one and an average of 10 resets the count.
void TTimeSlider::ResetAccum(bool Initial) {
    for (int r = 0; r < SliderRows; ++r) {
        if (Initial || FScales.CalcScales[r] <= FSettings.Trace64Min)
            FScales.ConCounts[r] = 0;
        else
            ++FScales.ConCounts[r];
        FScales.Scales[r] = 0;
        FScales.Counts[r] = 0;
        FScales.CalcScales[r] = 0;
    }
}

// n is the number of whole hours from the newest held hour to T's hour. With the newest at 10:00
// and T at 12:05, n = 2: rotate brings the two oldest to the front, where they are reset to 12:00
// and 11:00, and 10:00 and 9:00 become indices 2 and 3. n of 4 or more blanks all four hours, and
// n below 1 changes nothing.
void TTimeSlider::ResetBitmaps(TDateTime T) {
    try {
        const int n = static_cast<int>(std::llround((HourOf(T) - FBitmaps[0]->DateTime()) * 24.0));
        if (n < 1) return;
        if (n >= 4) {
            for (int i = 0; i < 4; ++i)
                FBitmaps[static_cast<std::size_t>(i)]->Reset(T, i);
            return;
        }
        // The n oldest hours are cleared for the n newest; the others move n places up.
        std::rotate(FBitmaps.begin(), FBitmaps.end() - n, FBitmaps.end());
        for (int i = 0; i < 4; ++i) {
            if (i < n)
                FBitmaps[static_cast<std::size_t>(i)]->Reset(T, i);
            else
                FBitmaps[static_cast<std::size_t>(i)]->ChangeIndex(i);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.ResetBitmaps"), ErrorOf(e));
    }
}

void TTimeSlider::UpdateArray(const TTimeSliderRec& Rec) {
    try {
        const TDateTime t = SliderHalfMinute(Rec.DateTime, NowJST());
        if (t == 0) {
            // A second far from the clock would draw into no column of the strip.
            AddLog(TLogType::ltInfo, QStringLiteral("TTimeSliderForm.UpdateArray"),
                   QStringLiteral("時刻が離れすぎています: ") +
                       FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Rec.DateTime));
            return;
        }
        // The 1 ms margin keeps floating error from counting as a new half minute. On the first
        // record FBaseTime is 0, so ResetFirst keeps any matching cache image.
        if (t > FBaseTime + OneMillisecond) {
            if (FBaseTime != 0)
                ResetBitmaps(t);
            else
                for (int i = 0; i < 4; ++i)
                    FBitmaps[static_cast<std::size_t>(i)]->ResetFirst(t, i);
            ResetAccum(false);
        }
        // Repeated records with the same DateTime feed the averages without moving the base. With
        // the base at 10:47:00, the first scale is 10:30, 34 half minutes back, at column
        // SliderWidth - 35, and it is not on the hour.
        if (Rec.DateTime != FRecentTime) {
            FRecentTime = Rec.DateTime;
            FBaseTime = t;
            FFirstScaleTime = HalfHourOf(FBaseTime);
            FFirstScalePosIsOnHour = DecodeDateTime(FFirstScaleTime).Minute == 0;
            FFirstScalePos = SliderWidth - 1 - HalfMinutesBetween(FFirstScaleTime, FBaseTime);
        }
        // Each pair of NRScales entries feeds one row. The running sum and count give the mean
        // over every record in this half minute.
        for (int i = 0; i < 100; ++i) {
            const int r = i / 2;
            FScales.Scales[r] += Rec.NRScales[static_cast<std::size_t>(i)];
            FScales.Counts[r] += 1;
            FScales.CalcScales[r] = static_cast<std::uint8_t>(
                std::lround(static_cast<double>(FScales.Scales[r]) / FScales.Counts[r]));
        }
        // FBitmaps is ordered newest first, so the first hour starting at or before FRecentTime is
        // the one that holds it.
        for (const auto& bitmap : FBitmaps)
            if (bitmap->DateTime() <= FRecentTime) {
                bitmap->SetData(FScales, FRecentTime);
                break;
            }
        // Columns that no hour covers stay white. Hours are copied oldest first.
        QPainter painter(&FBitmap);
        painter.fillRect(0, SliderHeaderHeight, SliderWidth, SliderRows, Qt::white);
        painter.end();
        for (int i = 3; i >= 0; --i)
            FBitmaps[static_cast<std::size_t>(i)]->CopyBitmapTo(FBitmap, FBaseTime);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.UpdateArray"), ErrorOf(e));
    }
}

// New marks go to the front, so the list runs newest first by arrival.
void TTimeSlider::AddToHistList(std::unique_ptr<TSliderHistRec> Mark) {
    try {
        if (!Mark) return;
        FHistoryList.insert(FHistoryList.begin(), std::move(Mark));
        const TDateTime oldest = NowJST() - SliderSpanMinutes * 60 * OneSecond;
        // Marks may arrive out of order (a JMA report comes minutes after the monitor's reaction):
        // every old one goes, not only those at the end.
        std::erase_if(FHistoryList, [oldest](const auto& M) { return M->DateTime < oldest; });
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.AddToHistList"), ErrorOf(e));
    }
}

// Example: a T 30 seconds before the base gives SliderWidth - 2.
int TTimeSlider::ColumnOf(TDateTime T) const {
    return SliderWidth - 1 - HalfMinutesBetween(HalfMinuteOf(T), FBaseTime);
}

// Ticks run every 60 pixels, which is 30 minutes, leftward from FFirstScalePos. Ticks alternate
// between on the hour and not, and only on-hour ticks get an "hh:nn" label, shown once a record
// has arrived. Tick pixels are drawn after the marks, so they stay visible.
void TTimeSlider::DrawHeader() {
    try {
        QPainter painter(&FBitmap);
        painter.fillRect(0, 0, SliderWidth, SliderHeaderHeight, QColor::fromRgba(FSettings.HeaderColor));
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(9);
        painter.setFont(font);
        painter.setPen(Qt::black);
        bool onHour = FFirstScalePosIsOnHour;
        TDateTime time = FFirstScaleTime;
        for (int i = 0, x = FFirstScalePos; i < ScaleSteps; ++i, x -= 60) {
            if (onHour && FBaseTime != 0) {
                const QString label = FormatDateTime(QStringLiteral("hh:nn"), time);
                const int width = painter.fontMetrics().horizontalAdvance(label);
                painter.drawText(QRect(x - width / 2, 4, width + 1, 9), Qt::AlignCenter, label);
            }
            onHour = !onHour;
            time -= 30 * 60 * OneSecond;
        }
        painter.end();
        DrawHistory(FBitmap);
        for (int i = 0, x = FFirstScalePos; i < ScaleSteps; ++i, x -= 60)
            if (x >= 0 && x < SliderWidth)
                for (int y = 13; y <= 15; ++y)
                    FBitmap.setPixel(x, y, 0xFF000000);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.DrawScale"), ErrorOf(e));
    }
}

// EEW and Kyoshin marks use the upper row with the tip at y 8, and JMA and Hinet marks the lower
// row with the tip at y 16. Each mark is a downward triangle 8 pixels wide and 7 high.
void TTimeSlider::DrawHistory(QImage& Image) {
    try {
        if (FBaseTime == 0) return;
        QPainter painter(&Image);
        painter.setPen(Qt::NoPen);
        auto draw = [&](const TSliderHistRec& Mark) {
            const bool upper =
                Mark.AKind == TSliderHistKind::shEEW || Mark.AKind == TSliderHistKind::shKyoshin;
            const int b = upper ? 8 : 16;
            TAlphaColor colour = FSettings.Kyoshin;
            switch (Mark.AKind) {
            case TSliderHistKind::shEEW:
                colour = FSettings.EEW;
                break;
            case TSliderHistKind::shJMA:
                colour = FSettings.KishouChou;
                break;
            case TSliderHistKind::shHinet:
                colour = FSettings.Hinet;
                break;
            case TSliderHistKind::shKyoshin:
                break;
            }
            const int x = ColumnOf(Mark.DateTime);
            // The triangle spans x - 3 to x + 5, so these bounds still draw marks that are partly
            // visible at either edge.
            if (x < -5 || x > SliderWidth + 3) return;
            painter.setBrush(QColor::fromRgba(colour));
            const QPoint points[3] = {{x + 1, b}, {x - 3, b - 7}, {x + 5, b - 7}};
            painter.drawPolygon(points, 3);
        };
        // Oldest first, so that newer marks lie on top; JMA over EEW over the rest.
        const auto pass = [&](auto&& Wanted) {
            // The list is newest first, so walking it in reverse draws the oldest first.
            for (auto it = FHistoryList.rbegin(); it != FHistoryList.rend(); ++it)
                if (Wanted((*it)->AKind)) draw(**it);
        };
        pass([](TSliderHistKind K) {
            return K == TSliderHistKind::shKyoshin || K == TSliderHistKind::shHinet;
        });
        pass([](TSliderHistKind K) { return K == TSliderHistKind::shEEW; });
        pass([](TSliderHistKind K) { return K == TSliderHistKind::shJMA; });
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.DrawHistory"), ErrorOf(e));
    }
}

// Column X is turned back into a time, so X = SliderWidth - 3 is 60 seconds before the base. Y
// below 8 selects the upper row. The nearest mark in that row within strictly less than
// MarkerPosTolerance seconds wins, and nullptr is returned when there is none.
const TSliderHistRec* TTimeSlider::GetHistRec(int X, int Y) const {
    const TDateTime time = FBaseTime - (SliderWidth - 1 - X) * 30 * OneSecond;
    const bool upper = Y < 8;
    const TSliderHistRec* best = nullptr;
    double bestSeconds = FSettings.MarkerPosTolerance;
    for (const auto& mark : FHistoryList) {
        const bool markUpper =
            mark->AKind == TSliderHistKind::shEEW || mark->AKind == TSliderHistKind::shKyoshin;
        if (markUpper != upper) continue;
        const double seconds = std::fabs(mark->DateTime - time) * 86400.0;
        if (seconds < bestSeconds) {
            bestSeconds = seconds;
            best = mark.get();
        }
    }
    return best;
}

// A value outside the four kinds gives an empty string.
QString TTimeSlider::KindText(TSliderHistKind Kind) {
    switch (Kind) {
    case TSliderHistKind::shEEW:
        return QStringLiteral("緊急地震速報");
    case TSliderHistKind::shKyoshin:
        return QStringLiteral("微小地震検知");
    case TSliderHistKind::shJMA:
        return QStringLiteral("気象庁震度情報");
    case TSliderHistKind::shHinet:
        return QStringLiteral("Hi-net地震情報");
    }
    return {};
}
