/*
 * Checks the pure helpers behind the JMA information view against the fixture tables that TJmaTest
 * loads: the intensity tree built from a report and its clipboard text, list entries with their
 * detail line, image and date header, the grid rows with the map link made from the epicentre
 * cell, time-slider marks, and the tsunami list with its block headers. Each test fills TJmaRec
 * values by hand or parses a recorded JSON fixture, then compares the helpers' output with literal
 * expectations. No test runs the event loop or the simulator.
 */
#include "JmaTestSupport.h"

#include "info/JmaParse.h"
#include "info/JmaView.h"

#include "core/DateTimeUtils.h"

namespace {

using TJmaViewTest = TJmaTest;

// Fixture returns an empty string when the file cannot be opened, so without the recorded JMA
// files the test is skipped rather than failed.
TEST_F(TJmaViewTest, IntensityTreeOfTheRealReportAndItsClipboardText) {
    const QString text = Fixture(QStringLiteral("quake/20260728163148_20260728162718_VXSE5k_1.json"));
    if (text.isEmpty()) GTEST_SKIP() << "no fixtures";
    TJmaRec rec;
    ASSERT_TRUE(FillJmaDetails(rec, text));
    // The tree comes back flattened in display order. Level 1 nodes carry no class image (-1),
    // while the deeper levels carry their class image. Level 4 nodes hold the station's position
    // in Tag as "latitude,longitude".
    const std::vector<TShindoTreeNode> tree = BuildShindoTree(rec.Intensity);
    ASSERT_GT(tree.size(), 100u);
    EXPECT_EQ(tree[0].Level, 1);
    EXPECT_EQ(tree[0].Text, QStringLiteral("熊本県"));
    EXPECT_EQ(tree[0].ImageIndex, -1);
    EXPECT_EQ(tree[1].Level, 2);
    EXPECT_EQ(tree[1].ImageIndex, 9);
    EXPECT_EQ(tree[3].Level, 4);
    EXPECT_EQ(tree[3].Tag, QStringLiteral("32.64,130.75"));
    // ShindoTreeText indents each level by four more spaces and puts "◢ " before nodes that have
    // children. The class is shown in brackets, the level 1 node has no bracket, and each line
    // ends in CRLF.
    const QString clip = ShindoTreeText(tree);
    EXPECT_TRUE(clip.startsWith(
        QStringLiteral("◢ 熊本県\r\n    ◢ [7] 熊本県熊本\r\n        ◢ [7] 宇城市\r\n"
                       "             [7] 宇城市豊野町＊\r\n             [6強] 宇城市松橋町\r\n")));
    // A station that has not reported (震度５弱以上未入電) has no class.
    EXPECT_TRUE(clip.contains(QStringLiteral("             [ ] 宇城市小川町＊\r\n")));
    EXPECT_TRUE(clip.endsWith(QStringLiteral("\r\n")));
    // More than 30 level-2 nodes shows that the whole report went into the tree, not just the
    // first prefecture.
    int areas = 0;
    for (const TShindoTreeNode& n : tree)
        areas += n.Level == 2;
    EXPECT_GT(areas, 30);

    // Empty input gives an empty tree, and an empty tree gives empty text rather than a lone line
    // break.
    EXPECT_TRUE(BuildShindoTree(QString()).empty());
    EXPECT_TRUE(ShindoTreeText({}).isEmpty());
    // Members without a name are left out with their children.
    const auto partial = BuildShindoTree(
        QStringLiteral(R"([{"Area":[{"Name":"x"}]},{"Name":"p","Area":{"Name":"a","MaxInt":"5+"}}])"));
    // Only the named member survives, with its area: "p" and "a". The area's "5+" class gives
    // image 6.
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_EQ(partial[1].ImageIndex, 6);
}

// ListEntryFor turns a record into the list's text, detail line and image. What goes into the
// detail depends on the report type.
TEST_F(TJmaViewTest, ListEntries) {
    TJmaRec normal;
    normal.Title = QStringLiteral("震源・震度情報");
    normal.ReportType = TReportType::rtNormal;
    normal.OccurTime = EncodeDateTime(2024, 1, 1, 16, 10);
    normal.ReportTime = EncodeDateTime(2024, 1, 1, 16, 18);
    normal.EpicenterName = QStringLiteral("石川県能登地方");
    normal.Magnitude = 7.6f;
    normal.Epicenter = {137.27f, 37.495f};
    normal.Depth = QStringLiteral("16km");
    normal.MaxIntesity = QStringLiteral("7");
    // A normal report shows the occurrence time with the epicentre name. Its detail holds the
    // magnitude, the coordinates rounded to one decimal (37.495 gives 37.5N, 137.27 gives 137.3E)
    // and the depth. Class "7" gives image 9.
    TListEntryText e = ListEntryFor(normal);
    EXPECT_EQ(e.Text, QStringLiteral("16:10 石川県能登地方"));
    EXPECT_EQ(e.Detail, QStringLiteral("M7.6  37.5N 137.3E  16km"));
    EXPECT_EQ(e.ImageIndex, 9);
    normal.IsTraining = true;
    // A training report takes ImgTraining, whatever its class.
    EXPECT_EQ(ListEntryFor(normal).ImageIndex, ImgTraining);

    TJmaRec quick;
    quick.OccurTime = normal.OccurTime;
    quick.ReportTime = normal.ReportTime;
    quick.EpicenterName = normal.EpicenterName;
    quick.Title = QStringLiteral("震度速報");
    quick.ReportType = TReportType::rtIntensityOnly;
    quick.MaxIntesity = QStringLiteral("6+");
    // An intensity-only report has no magnitude or coordinates, so its detail names the issue time
    // and the title instead. Class "6+" gives image 8, one below the 9 that "7" gave.
    e = ListEntryFor(quick);
    EXPECT_EQ(e.Detail, QStringLiteral("［16:18発表］震度速報"));
    EXPECT_EQ(e.ImageIndex, 8);

    TJmaRec warning;
    warning.Title = QStringLiteral("津波警報・注意報・予報");
    warning.ReportType = TReportType::rtTsunamiKeiho;
    warning.ReportTime = EncodeDateTime(2024, 1, 1, 16, 22);
    warning.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    // With an empty area list the detail falls back to the title. Once an area is listed, its
    // grade text replaces the title and selects image 21.
    EXPECT_EQ(ListEntryFor(warning).Detail, QStringLiteral("［16:22発表］津波警報・注意報・予報"));
    warning.TsunamiAreaList->Items.push_back(
        {FindTsunamiArea(400), QStringLiteral("大津波警報"), 400, 0, 0, {}});
    EXPECT_EQ(ListEntryFor(warning).Detail, QStringLiteral("［16:22発表］大津波警報"));
    EXPECT_EQ(ListEntryFor(warning).ImageIndex, 21);

    struct TCase {
        TReportType Type;
        int Image;
    };
    // Report types without a class map to fixed images. Each failure is labelled with the type's
    // identifier.
    for (const TCase& c : {TCase{TReportType::rtEpicenterOnly, 16}, TCase{TReportType::rtTeleseism, 15},
                           TCase{TReportType::rtOthers, 10}, TCase{TReportType::rtEpicenterChanged, 10},
                           TCase{TReportType::rtTsunamiYoho, 19}, TCase{TReportType::rtOoTsunamiKeiho, 22},
                           TCase{TReportType::rtTsunamiObservation, 24}}) {
        TJmaRec r;
        r.ReportType = c.Type;
        EXPECT_EQ(ListEntryFor(r).ImageIndex, c.Image) << ReportTypeIdent(c.Type).toStdString();
    }
    // Teleseisms and tsunami reports are filed under their day of issue.
    TJmaRec tele;
    tele.ReportType = TReportType::rtTeleseism;
    tele.OccurTime = EncodeDateTime(2023, 12, 31, 23, 50);
    tele.ReportTime = EncodeDateTime(2024, 1, 1, 0, 20);
    // This teleseism occurred 30 minutes before midnight and was issued 20 minutes after it, so it
    // is listed under the day of issue. The header adds the weekday in full-width parentheses.
    EXPECT_EQ(DateHeaderText(ListDateOf(tele)), QStringLiteral("2024/01/01（月）"));
    EXPECT_EQ(DateHeaderText(ListDateOf(normal)), QStringLiteral("2024/01/01（月）"));
    EXPECT_EQ(DateHeaderText(EncodeDateTime(2026, 12, 13)), QStringLiteral("2026/12/13（日）"));
    // The count label shows position and total in the form "(1/629件)".
    EXPECT_EQ(CountLabelText(1, 629), QStringLiteral("(1/629件)"));
}

// GridRowsFor fills four caption/value rows. ExternalMapPath builds a map path from the epicentre
// cell, and EqInfoText joins captions and values with CRLF for copying.
TEST_F(TJmaViewTest, GridRowsAndExternalMap) {
    TJmaRec rec;
    rec.ReportType = TReportType::rtTeleseism;
    rec.OccurTime = EncodeDateTime(2023, 12, 7, 21, 57);
    rec.EpicenterName = QStringLiteral("南太平洋");
    rec.EpicenterCode = 950;
    rec.Epicenter = {-169.2f, 0};
    rec.Depth = QStringLiteral("-");
    rec.Magnitude = 7.3f;
    TGridRows g = GridRowsFor(rec);
    EXPECT_EQ(g.Value[0], QStringLiteral("2023/12/07 21:57"));
    EXPECT_EQ(g.Value[1], QStringLiteral("南太平洋 (950)"));
    EXPECT_EQ(g.Value[2], QStringLiteral("169.2W -")); // no latitude at 0
    EXPECT_EQ(g.Value[3], QStringLiteral("M7.3  "));
    // Without a latitude the longitude takes its place: the link is as odd as the cell.
    EXPECT_EQ(ExternalMapPath(g.Value[2]), QStringLiteral("/maps/place/169.2+/@169.2,,5z"));
    // A DetailedName replaces the epicentre code in the parentheses of the name row.
    rec.DetailedName = QStringLiteral("トンガ諸島");
    rec.Epicenter = {-169.2f, -20.7f};
    // Magnitude 0 is shown as "-", and a class adds "最大 1" after it.
    rec.Magnitude = 0;
    rec.MaxIntesity = QStringLiteral("1");
    g = GridRowsFor(rec);
    EXPECT_EQ(g.Value[1], QStringLiteral("南太平洋 (トンガ諸島)"));
    EXPECT_EQ(g.Value[2], QStringLiteral("20.7S 169.2W -"));
    EXPECT_EQ(g.Value[3], QStringLiteral("-   最大 1"));
    EXPECT_EQ(ExternalMapPath(g.Value[2]), QStringLiteral("/maps/place/-20.7+-169.2/@-20.7,-169.2,5z"));
    // A cell that holds no coordinates, such as a depth word, gives an empty path.
    EXPECT_EQ(ExternalMapPath(QStringLiteral("ごく浅い")), QString());
    EXPECT_EQ(EqInfoText(g),
              QStringLiteral("発生日時: 2023/12/07 21:57\r\n震央名: 南太平洋 (トンガ諸島)\r\n"
                             "震央（経緯度／深さ): 20.7S 169.2W -\r\nマグニチュード／震度: -   最大 1"));
    // For other report types the first row switches to the issue time, and the name row stays
    // empty.
    rec.ReportType = TReportType::rtOthers;
    rec.ReportTime = EncodeDateTime(2023, 12, 7, 17, 0);
    g = GridRowsFor(rec);
    EXPECT_EQ(g.Caption[0], QStringLiteral("発表日時"));
    EXPECT_EQ(g.Value[0], QStringLiteral("2023/12/07 17:00"));
    EXPECT_TRUE(g.Value[1].isEmpty());
}

// In these cases only 震源・震度情報 and 遠地地震に関く情報 that are not training get a mark. 149 minutes old is
// still marked and 151 is not. Quick reports give no mark at any age.
TEST_F(TJmaViewTest, TimeSliderMarks) {
    const TDateTime now = NowJST();
    struct TCase {
        const char16_t* Title;
        bool Training;
        double MinutesAgo;
        bool Mark;
    };
    const TCase cases[] = {
        {u"震源・震度情報", false, 10, true},   {u"遠地地震に関する情報", false, 149, true},
        {u"震源・震度情報", false, 151, false}, {u"震源・震度情報", true, 10, false},
        {u"震度速報", false, 10, false},        {u"震源速報", false, 10, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Title).toStdString() + " " + std::to_string(c.MinutesAgo));
        TEqHistRec hist;
        hist.JmaRec = std::make_unique<TJmaRec>();
        hist.JmaRec->Title = QString::fromUtf16(c.Title);
        hist.JmaRec->IsTraining = c.Training;
        // TDateTime counts in days, so minutes are divided by 24 × 60 = 1440.
        hist.JmaRec->OccurTime = now - c.MinutesAgo / (24 * 60);
        hist.JmaRec->EpicenterName = QStringLiteral("宮城県沖");
        hist.JmaRec->MaxIntesity = QStringLiteral("5+");
        hist.OccurDateTime = hist.JmaRec->OccurTime;
        hist.Magnitude = QStringLiteral("6.8");
        const auto mark = SliderMarkFor(hist, now);
        ASSERT_EQ(mark.has_value(), c.Mark);
        if (!mark) continue;
        EXPECT_EQ(mark->AKind, TSliderHistKind::shJMA);
        EXPECT_EQ(mark->DateTime, hist.OccurDateTime);
        // The basic text is the occurrence time as hh:nn, then 頃 and the epicentre name. The
        // details take the magnitude from the history record and the class from the JMA record.
        EXPECT_EQ(mark->BasicInfo, FormatDateTime(QStringLiteral("hh:nn"), hist.OccurDateTime) +
                                       QStringLiteral("頃　宮城県沖"));
        EXPECT_EQ(mark->Details, QStringLiteral("M6.8　最大震度 5+"));
    }
}

TEST_F(TJmaViewTest, TsunamiListWithBlockHeaders) {
    struct THeight {
        const char* Text;
        int Image;
    };
    // Heights that do not read as a number, such as an empty text or 巨大, fall to the same lowest
    // image as 0.1.
    for (const THeight& h : {THeight{"10", 22}, THeight{"3", 21}, THeight{"1", 20}, THeight{"0.2", 20},
                             THeight{"0.1", 19}, THeight{"", 19}, THeight{"巨大", 19}})
        EXPECT_EQ(HeightImageIndex(QString::fromLatin1(h.Text)), h.Image) << h.Text;
    TJmaRec rec;
    rec.ReportType = TReportType::rtTsunamiKeiho;
    rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    rec.TsunamiAreaList->Items = {
        {FindTsunamiArea(802), QStringLiteral("津波予報（若干の海面変動）"), 802, 71, 30, {}},
        {FindTsunamiArea(210), QStringLiteral("津波注意報"), 210, 62, 51, QStringLiteral("1")},
        {FindTsunamiArea(220), QStringLiteral("津波警報"), 220, 51, 71, QStringLiteral("3")},
    };
    // The three areas lie in two blocks, so a header line comes before each block. That gives
    // header, 802, header, 210, 220: five lines in all.
    const auto lines = TsunamiListLines(rec);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].Header);
    EXPECT_EQ(lines[0].Text1, QStringLiteral("奄美沖縄"));
    // For a forecast of slight sea-level change, the text inside the parentheses is shown without
    // the 津波予報 prefix, and no height is given. A warning with height "3" shows "3m" and image 21.
    EXPECT_EQ(lines[1].Text4, QStringLiteral("若干の海面変動"));
    EXPECT_EQ(lines[1].Text3, QString());
    EXPECT_TRUE(lines[2].Header);
    EXPECT_EQ(lines[2].Text1, QStringLiteral("東北"));
    EXPECT_EQ(lines[4].Text3, QStringLiteral("3m"));
    EXPECT_EQ(lines[4].Image2, 21);
}

} // namespace
