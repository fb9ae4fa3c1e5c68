#include "map/TimeSlider.h"

#include "core/DateTimeUtils.h"
#include "core/SharedQueues.h"
#include "monitor/MonitorShared.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <memory>

namespace {

TDateTime At(int Hour, int Minute, int Second, int Day = 13) {
    return EncodeDateTime(2026, 12, Day, Hour, Minute, Second);
}

// One second in which every traced station reads Scale, and those of Row read RowScale.
TTimeSliderRec Second(TDateTime T, int Scale = 0, int Row = -1, int RowScale = 0) {
    TTimeSliderRec rec;
    rec.DateTime = T;
    for (int i = 0; i < 100; ++i)
        rec.NRScales[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(i / 2 == Row ? RowScale : Scale);
    return rec;
}

class TimeSliderTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FClock->Set(At(12, 36, 0));
    }
    void TearDown() override {
        FSlider.reset();
        SliderQueue.reset();
        SliderHistQueue.reset();
        TTolvoTest::TearDown();
    }
    TTimeSlider& Make() {
        FSlider = std::make_unique<TTimeSlider>(FSettings, FHome.path());
        return *FSlider;
    }
    // The strip's pixel of column X and row Row.
    TAlphaColor Strip(int X, int Row) const { return FSlider->Image().pixel(X, SliderHeaderHeight + Row); }
    static std::unique_ptr<TSliderHistRec> Mark(TSliderHistKind Kind, TDateTime T, const char* Info = "") {
        auto mark = std::make_unique<TSliderHistRec>();
        mark->AKind = Kind;
        mark->DateTime = T;
        mark->BasicInfo = QString::fromUtf8(Info);
        return mark;
    }

    TTimeSliderSettings FSettings;
    TColorScale FScale;
    std::unique_ptr<TTimeSlider> FSlider;
};

TEST(TimeSliderRoundingTest, HalfMinutesHalfHoursAndHours) {
    const TDateTime now = At(12, 36, 0);
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"),
                             SliderHalfMinute(At(12, 34, 45) + 0.4 * OneSecond, now)),
              QStringLiteral("12:34:30.000"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), SliderHalfMinute(At(12, 35, 0), now)),
              QStringLiteral("12:35:00"));
    EXPECT_EQ(SliderHalfMinute(At(9, 5, 0), now), 0); // more than 150 minutes away
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), HalfHourOf(At(12, 34, 45))),
              QStringLiteral("12:30:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), HourOf(At(12, 34, 45))), QStringLiteral("12:00:00"));
}

// 12:34:45 belongs to the column of 12:34:30 (the right edge); the first second after 12:35:00 closes
// it and starts the next.
TEST_F(TimeSliderTest, ColumnsOfThirtySeconds) {
    TTimeSlider& slider = Make();
    slider.UpdateArray(Second(At(12, 34, 45), 0, 0, 40));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), slider.BaseTime()), QStringLiteral("12:34:30"));
    EXPECT_EQ(Strip(299, 0), FScale.IndexToColor(40));
    EXPECT_EQ(Strip(299, 1), FScale.IndexToColor(0));
    slider.UpdateArray(Second(At(12, 34, 59), 0, 0, 20)); // same column: the mean, 30
    EXPECT_EQ(Strip(299, 0), FScale.IndexToColor(30));
    EXPECT_EQ(slider.Scales().ConCounts[0], 0);

    slider.UpdateArray(Second(At(12, 35, 0), 0, 0, 10));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), slider.BaseTime()), QStringLiteral("12:35:00"));
    EXPECT_EQ(slider.Scales().ConCounts[0], 1); // the closed column was above Trace64Min
    EXPECT_EQ(Strip(299, 0), FScale.IndexToColor(10));
    EXPECT_EQ(Strip(298, 0), FScale.IndexToColor(30)); // the closed column moved one to the left
    // Below Trace64Min shows as nothing.
    slider.UpdateArray(Second(At(12, 35, 1), 0, 0, 0));
    EXPECT_EQ(Strip(299, 0), FScale.IndexToColor(0)); // mean of 10 and 0 is 5
}

TEST_F(TimeSliderTest, ARowStuckHighShowsItsNeighbours) {
    TTimeSlider& slider = Make();
    TDateTime t = At(12, 30, 0);
    // Row 7 reads 60 for eight columns; the other rows stay below Trace64Min.
    for (int column = 0; column < 8; ++column, t += 30 * OneSecond)
        slider.UpdateArray(Second(t, 5, 7, 60));
    EXPECT_EQ(slider.Scales().ConCounts[7], 7);
    EXPECT_EQ(slider.Scales().ConCounts[6], 0);
    // After more than six high columns the row shows its neighbours' mean, here nothing.
    EXPECT_EQ(Strip(299, 7), FScale.IndexToColor(0));
    EXPECT_EQ(Strip(299 - 1, 7), FScale.IndexToColor(60));
    EXPECT_EQ(Strip(299 - 6, 7), FScale.IndexToColor(60));
    // The neighbours' mean when they read something.
    slider.UpdateArray(Second(t, 5, 7, 60));
    TTimeSliderRec rec = Second(t + OneSecond, 5, 7, 60);
    for (int i = 12; i < 14; ++i)
        rec.NRScales[static_cast<std::size_t>(i)] = 40; // row 6
    for (int i = 16; i < 18; ++i)
        rec.NRScales[static_cast<std::size_t>(i)] = 60; // row 8
    slider.UpdateArray(rec);
    EXPECT_EQ(Strip(299, 7), FScale.IndexToColor(28)); // rows 6 and 8 average 23 and 33 here
}

TEST_F(TimeSliderTest, ASecondFarFromTheClockStartsNoColumn) {
    TTimeSlider& slider = Make();
    slider.UpdateArray(Second(At(12, 35, 5), 30));
    slider.UpdateArray(Second(At(9, 0, 0), 90));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), slider.BaseTime()), QStringLiteral("12:35:00"));
    EXPECT_EQ(Strip(299, 3), FScale.IndexToColor(30));
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoInfo.log")).contains(QStringLiteral("TTimeSliderForm.UpdateArray")));
}

TEST_F(TimeSliderTest, HoursMoveOnAndAGapOfFourHoursClearsThem) {
    TTimeSlider& slider = Make();
    slider.UpdateArray(Second(At(12, 59, 45), 50));
    FClock->Set(At(13, 0, 10));
    slider.UpdateArray(Second(At(13, 0, 5), 25));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh"), slider.HourBitmap(0).DateTime()), QStringLiteral("13"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh"), slider.HourBitmap(1).DateTime()), QStringLiteral("12"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh"), slider.HourBitmap(3).DateTime()), QStringLiteral("10"));
    EXPECT_EQ(slider.HourBitmap(1).Bitmap().pixel(119, 0), FScale.IndexToColor(50)); // 12:59:30 kept
    EXPECT_EQ(Strip(298, 0), FScale.IndexToColor(50));
    EXPECT_EQ(Strip(299, 0), FScale.IndexToColor(25));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(slider.HourBitmap(i).Index(), i);

    FClock->Set(At(17, 0, 10));
    slider.UpdateArray(Second(At(17, 0, 5), 40));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FormatDateTime(QStringLiteral("dd hh:nn:ss"), slider.HourBitmap(i).DateTime()),
                  FormatDateTime(QStringLiteral("dd hh:nn:ss"), At(17 - i, 0, 0)));
    }
    EXPECT_EQ(slider.HourBitmap(1).Bitmap().pixel(119, 0), FScale.IndexToColor(0)); // cleared
    EXPECT_EQ(Strip(299, 0), FScale.IndexToColor(40));
    EXPECT_EQ(Strip(298, 0), FScale.IndexToColor(0));
}

// Marks: where and in which colour they stand, which one the tooltip picks, and how long they stay.
TEST_F(TimeSliderTest, HeaderMarksAndTheirTooltips) {
    TTimeSlider& slider = Make();
    slider.UpdateArray(Second(At(12, 35, 5)));
    slider.AddToHistList(Mark(TSliderHistKind::shEEW, At(12, 20, 0), "EEW"));
    slider.AddToHistList(Mark(TSliderHistKind::shKyoshin, At(12, 22, 0), "monitor"));
    slider.AddToHistList(Mark(TSliderHistKind::shHinet, At(12, 20, 10), "hinet"));
    slider.AddToHistList(Mark(TSliderHistKind::shJMA, At(12, 0, 0), "jma"));
    slider.DrawHeader();
    const QImage& image = slider.Image();
    const int eew = slider.ColumnOf(At(12, 20, 0));
    EXPECT_EQ(eew, 299 - 30);
    EXPECT_EQ(image.pixel(eew + 1, 6), FSettings.EEW);    // inside the upper triangle
    EXPECT_EQ(image.pixel(eew + 1, 14), FSettings.Hinet); // inside the lower one
    EXPECT_EQ(image.pixel(slider.ColumnOf(At(12, 22, 0)) + 1, 4), FSettings.Kyoshin);
    EXPECT_EQ(image.pixel(slider.ColumnOf(At(12, 0, 0)) + 1, 11), FSettings.KishouChou);
    EXPECT_EQ(image.pixel(150, 2), FSettings.HeaderColor);
    // Tick marks at the half hours: 12:30 and 12:00.
    EXPECT_EQ(image.pixel(299 - 10, 14), 0xFF000000u);
    EXPECT_EQ(image.pixel(299 - 70, 15), 0xFF000000u);

    ASSERT_TRUE(slider.GetHistRec(eew + 2, 3));
    EXPECT_EQ(slider.GetHistRec(eew + 2, 3)->BasicInfo, QStringLiteral("EEW"));
    EXPECT_EQ(slider.GetHistRec(eew + 2, 12)->BasicInfo, QStringLiteral("hinet"));
    EXPECT_EQ(slider.GetHistRec(eew + 4, 3)->BasicInfo, QStringLiteral("monitor")); // nearer 12:22
    EXPECT_EQ(slider.GetHistRec(299, 3), nullptr);                                  // beyond 300 s
    EXPECT_EQ(TTimeSlider::KindText(TSliderHistKind::shHinet), QStringLiteral("Hi-net地震情報"));

    // Marks older than 150 minutes go when the next one comes, wherever they stand in the list.
    FClock->Set(At(14, 31, 0));
    slider.AddToHistList(Mark(TSliderHistKind::shEEW, At(14, 30, 0)));
    ASSERT_EQ(slider.History().size(), 4u);
    for (const auto& mark : slider.History())
        EXPECT_NE(mark->AKind, TSliderHistKind::shJMA);
}

// Step drains the two queues one record per call, the records first.
TEST_F(TimeSliderTest, StepTakesRecordsBeforeMarks) {
    TTimeSlider& slider = Make();
    auto rec = std::make_unique<TTimeSliderRec>(Second(At(12, 35, 5), 30));
    ASSERT_TRUE(PushThreadList(SliderQueue.get(), rec, 0));
    auto mark = Mark(TSliderHistKind::shEEW, At(12, 34, 0));
    ASSERT_TRUE(PushThreadList(SliderHistQueue.get(), mark, SliderHistQueueTag));
    EXPECT_TRUE(slider.Step());
    EXPECT_TRUE(slider.History().empty());
    EXPECT_TRUE(slider.Step());
    EXPECT_EQ(slider.History().size(), 1u);
    EXPECT_FALSE(slider.Step());
    EXPECT_EQ(slider.Image().pixel(slider.ColumnOf(At(12, 34, 0)) + 1, 6), FSettings.EEW);
}

// The hours are written when the slider goes and read back by the next one, which shows the same
// past columns; a damaged file is left out with a log line.
TEST_F(TimeSliderTest, TheHourCacheSurvivesARestart) {
    {
        TTimeSlider& slider = Make();
        slider.UpdateArray(Second(At(12, 30, 5), 0, 4, 70));
        slider.UpdateArray(Second(At(12, 35, 5), 0, 4, 35));
        FSlider.reset();
    }
    EXPECT_TRUE(QFile::exists(SliderCacheFile(FHome.path(), At(12, 0, 0))));
    EXPECT_TRUE(QFile::exists(SliderCacheFile(FHome.path(), At(9, 0, 0))));

    FClock->Set(At(12, 36, 30));
    TTimeSlider& again = Make();
    EXPECT_TRUE(again.HourBitmap(0).FileLoaded());
    // Read back, then removed: the files are written anew at the end.
    EXPECT_FALSE(QFile::exists(SliderCacheFile(FHome.path(), At(12, 0, 0))));
    EXPECT_EQ(Strip(299 - 13, 4), FScale.IndexToColor(70)); // 12:30:00, before any new second
    again.UpdateArray(Second(At(12, 36, 31), 0, 4, 12));
    EXPECT_EQ(Strip(299 - 13, 4), FScale.IndexToColor(70));
    EXPECT_EQ(Strip(299 - 3, 4), FScale.IndexToColor(35));
    EXPECT_EQ(Strip(299, 4), FScale.IndexToColor(12));
    FSlider.reset();

    // A file of the wrong size and one with a transparent block are ignored.
    QImage small(60, 50, QImage::Format_ARGB32);
    small.fill(FScale.IndexToColor(50));
    ASSERT_TRUE(small.save(SliderCacheFile(FHome.path(), At(12, 0, 0))));
    QImage holed(120, 50, QImage::Format_ARGB32);
    holed.fill(FScale.IndexToColor(50));
    for (int i = 10; i < 19; ++i)
        holed.setPixel(i, 12, 0);
    ASSERT_TRUE(holed.save(SliderCacheFile(FHome.path(), At(11, 0, 0))));
    TTimeSlider& third = Make();
    EXPECT_FALSE(third.HourBitmap(0).FileLoaded());
    EXPECT_FALSE(third.HourBitmap(1).FileLoaded());
    EXPECT_TRUE(third.HourBitmap(2).FileLoaded());
    EXPECT_EQ(third.HourBitmap(1).Bitmap().pixel(30, 30), FScale.IndexToColor(0));
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoInfo.log")).count(QStringLiteral("TSliderBitmap.Create")), 2);
}

// The command line replays recorded monitor images through accessor A into the slider.
TEST_F(TimeSliderTest, TheCommandLineDrawsTheSliderOfRecordedImages) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no fixtures";
    const QString out = FHome.filePath(QStringLiteral("slider.png"));
    int exitCode = -1;
    RunProgram(QStringLiteral(TOLVO_CLI_PATH),
               {QStringLiteral("--home"), FHome.path(), QStringLiteral("slider"), QStringLiteral("--out"), out,
                fixtures + QStringLiteral("/kmoni/gif/acmap_s")},
               120000, exitCode);
    ASSERT_EQ(exitCode, 0);
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(SliderWidth, SliderHeight));
    EXPECT_EQ(image.pixel(150, 2), FSettings.HeaderColor);
    // 10:31:00 to 10:32:19: three columns at the right edge, where the Noto stations reacted.
    int shaken = 0;
    for (int x = 297; x < 300; ++x)
        for (int row = 0; row < SliderRows; ++row)
            if (image.pixel(x, SliderHeaderHeight + row) != FScale.IndexToColor(0)) ++shaken;
    EXPECT_GT(shaken, 0);
    EXPECT_EQ(image.pixel(200, SliderHeaderHeight + 25), FScale.IndexToColor(0));
}

} // namespace
