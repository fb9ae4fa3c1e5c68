#pragma once

#include "core/SharedQueues.h"
#include "core/Types.h"
#include "monitor/ColorScale.h"
#include "monitor/MonitorRecords.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// The time slider: a 300 x 66 picture of the last 150 minutes of strong-motion activity. The strip
// (rows 16..65) has one column per 30 s and one row per pair of traced stations, north at the top;
// the header (rows 0..15) carries the hour labels and the marks of past events. Main thread only:
// the worker threads reach it through SliderQueue and SliderHistQueue.

inline constexpr int SliderWidth = 300;
inline constexpr int SliderHeight = 66;
inline constexpr int SliderHeaderHeight = 16;
inline constexpr int SliderRows = 50;
inline constexpr int HourColumns = 120; // 30-second columns of one hour
inline constexpr double SliderSpanMinutes = 150;

// The half-minute of T (seconds 0 or 30, no milliseconds); 0 when T lies more than 150 minutes away
// from Now.
TDateTime SliderHalfMinute(TDateTime T, TDateTime Now);
// The same without the distance rule.
TDateTime HalfMinuteOf(TDateTime T);
TDateTime HalfHourOf(TDateTime T);
TDateTime HourOf(TDateTime T);
// Whole 30-second steps from A to B (B - A).
int HalfMinutesBetween(TDateTime A, TDateTime B);

// Options of section TimeSlider, read on the main thread.
struct TTimeSliderSettings {
    int Trace64Min = 8;
    TAlphaColor EEW = 0xFF00C9B8;
    TAlphaColor KishouChou = 0xFFFF8132;
    TAlphaColor Hinet = 0xFF1E5CD3;
    TAlphaColor Kyoshin = 0xFF9D9D9D;
    TAlphaColor ScaleInSlider = 0xFF0000C0;
    TAlphaColor HeaderColor = 0xFFB0C4DE;
    int MarkerPosTolerance = 300; // s
    int MaxSpotError = 180;       // s
    static TTimeSliderSettings FromOptions();
};

// The accumulator of the current column.
struct TSSData {
    std::array<int, SliderRows> Scales{};
    std::array<int, SliderRows> Counts{};
    std::array<std::uint8_t, SliderRows> CalcScales{};
    std::array<int, SliderRows> ConCounts{}; // finished columns in a row whose mean was above Trace64Min
};

// "SliderImage_yyyymmddhh.png" in Dir for the hour starting at Hour.
QString SliderCacheFile(const QString& Dir, TDateTime Hour);

// One hour of the strip (120 x 50), cached as a PNG between runs.
class TSliderBitmap final {
public:
    // The hour of T minus Index hours; its cache file in CacheDir is read back when it passes the
    // checks (120 x 50, at most 8 zero pixels in the 11 x 11 block at 10..20), else the hour is clear.
    TSliderBitmap(TDateTime T, int Index, const TTimeSliderSettings& Settings, const TColorScale& Scale,
                  const QString& CacheDir);
    // Saves the hour to its cache file.
    ~TSliderBitmap();
    TSliderBitmap(const TSliderBitmap&) = delete;
    TSliderBitmap& operator=(const TSliderBitmap&) = delete;

    void Clear();
    // Shows the hour of T minus Index hours: kept when it already does, else read from its cache file
    // or cleared.
    void ResetFirst(TDateTime T, int Index);
    // Cleared for the hour of T minus Index hours.
    void Reset(TDateTime T, int Index);
    void ChangeIndex(int Index) { FIndex = Index; }
    // Copies the visible part into the strip of Slider, whose right edge stands for BaseTime.
    void CopyBitmapTo(QImage& Slider, TDateTime BaseTime) const;
    // Draws the column of T from the accumulator.
    void SetData(const TSSData& Scales, TDateTime T);

    int Index() const { return FIndex; }
    TDateTime DateTime() const { return FDateTime; }
    bool FileLoaded() const { return FFileLoaded; }
    const QImage& Bitmap() const { return FBitmap; }

private:
    bool LoadFile();

    TDateTime FDateTime = 0;
    QImage FBitmap;
    bool FDirty = false;
    int FIndex = 0;
    bool FFileLoaded = false;
    const TTimeSliderSettings& FSettings;
    const TColorScale& FColorScale;
    QString FCacheDir;
};

// The slider without its window: the image, the hour bitmaps, the accumulator and the marks.
class TTimeSlider final {
public:
    // Creates the four hours for NowJST (reading their cache files), then removes every cache file
    // of CacheDir (the hours live on in memory and are saved again at the end).
    TTimeSlider(const TTimeSliderSettings& Settings, const QString& CacheDir);
    ~TTimeSlider();
    TTimeSlider(const TTimeSlider&) = delete;
    TTimeSlider& operator=(const TTimeSlider&) = delete;

    // One timer step: one record from SliderQueue, or else one mark from SliderHistQueue. False when
    // neither waited.
    bool Step();
    // Adds one second of traced stations (the record stays with the caller).
    void UpdateArray(const TTimeSliderRec& Rec);
    void AddToHistList(std::unique_ptr<TSliderHistRec> Mark);
    void DrawHeader();

    // The nearest mark of the band at header point (X, Y) within MarkerPosTolerance; null when none.
    const TSliderHistRec* GetHistRec(int X, int Y) const;
    // The tooltip's lines: kind, BasicInfo, Details.
    static QString KindText(TSliderHistKind Kind);
    // The column of time T (may lie outside 0..299).
    int ColumnOf(TDateTime T) const;

    const QImage& Image() const { return FBitmap; }
    TDateTime BaseTime() const { return FBaseTime; }
    TDateTime RecentTime() const { return FRecentTime; }
    const std::vector<std::unique_ptr<TSliderHistRec>>& History() const { return FHistoryList; }
    const TSSData& Scales() const { return FScales; }
    const TSliderBitmap& HourBitmap(int Index) const;

private:
    void ResetAccum(bool Initial);
    void ResetBitmaps(TDateTime T);
    void DrawHistory(QImage& Image);

    TTimeSliderSettings FSettings;
    TColorScale FColorScale;
    QString FCacheDir;
    QImage FBitmap;
    std::vector<std::unique_ptr<TSliderBitmap>> FBitmaps; // by index: 0 newest
    TDateTime FRecentTime = 0;
    TDateTime FBaseTime = 0;
    int FFirstScalePos = 0;
    bool FFirstScalePosIsOnHour = false;
    TDateTime FFirstScaleTime = 0;
    std::vector<std::unique_ptr<TSliderHistRec>> FHistoryList; // newest first
    TSSData FScales;
};
