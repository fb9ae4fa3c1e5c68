/*
 * Tests the parsing of report data. It covers coordinate texts read into position and depth,
 * report titles read into report types, and dotted JSON paths. It also covers list walks that stop
 * at the first name already known, detail documents that fill comments, intensity and tsunami
 * items, and the check on file names before they reach the cache. Tests that need fixtures skip
 * when the fixture files are missing. ParseJmaList both reads and fills the known-name set it is
 * given, so the set's state after one walk steers the next.
 */
#include "JmaTestSupport.h"

#include "info/JmaParse.h"

#include "core/DateTimeUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace {

using TJmaParseTest = TJmaTest;

TEST(JmaCoordinateTest, CodTexts) {
    struct TCase {
        const char* Cod;
        double Lat, Lon;
        const char16_t* Depth;
    };
    // Depth is given in metres after a minus sign. −10000 is 10km, −13500 rounds to 14km and
    // −12500 to 12km, half to even. +0 reads as ごく浅い, and a text missing the depth or the closing
    // / gives -.
    const TCase cases[] = {
        {"+35.7+139.7-10000/", 35.7, 139.7, u"10km"},
        {"+35.7+139.7+0/", 35.7, 139.7, u"ごく浅い"},
        {"", 0, 0, u"-"},
        {"-20.7+169.2/", -20.7, 169.2, u"-"},                       // a teleseism: no depth
        {"+3722.4+13652.3-13000/", 37.37333, 136.87167, u"13km"},   // degrees and minutes (VXSE61)
        {"-3722.4-13652.3-12500/", -37.37333, -136.87167, u"12km"}, // south and west too; half to even
        {"+35.7+139.7-13500/", 35.7, 139.7, u"14km"},
        {"+35.7+139.7-700000/", 35.7, 139.7, u"700km"},
        {"+abc+139.7-x/", 0, 139.7, u"ごく浅い"}, // numbers that are none count as 0
        {"+35.7", 0, 0, u"-"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cod);
        // (1, 1) and x are starting values, so a case expecting 0 or - shows that the parser wrote
        // them.
        TPointF p{1, 1};
        QString depth = QStringLiteral("x");
        ParseJmaCoordinate(QString::fromLatin1(c.Cod), p, depth);
        EXPECT_NEAR(p.Y, c.Lat, 1e-4);
        EXPECT_NEAR(p.X, c.Lon, 1e-4);
        EXPECT_EQ(depth, QString::fromUtf16(c.Depth));
    }
}

TEST(JmaCoordinateTest, DegreesAndMinutes) {
    // In degree-minute texts, 3542.0 is 35 + 42/60 = 35.7 and −13630 is −(136 + 30/60) = −136.5. A
    // text that is not digits returns the second argument unchanged.
    EXPECT_NEAR(DegMinToDegree(QStringLiteral("+3542.0"), 0), 35.7, 1e-9);
    EXPECT_NEAR(DegMinToDegree(QStringLiteral("-13630"), 0), -136.5, 1e-9);
    EXPECT_EQ(DegMinToDegree(QStringLiteral("+35x2.0"), 99), 99); // not digits: the plain number stays
    EXPECT_EQ(DegMinToDegree(QStringLiteral("+1.2.3"), 7), 7);
}

TEST(JmaTitleTest, ReportTypes) {
    struct TCase {
        const char16_t* Title;
        TReportType Quake, Tsunami;
    };
    using R = TReportType;
    // Some titles depend on the kind of list. 南海トラフ地震関連解説情報 is rtOthers as a quake but
    // rtTsunamiForecast as a tsunami report, and the warning titles are only tsunami types. An
    // empty title is rtOthers in both.
    const TCase cases[] = {
        {u"震源・震度情報", R::rtNormal, R::rtNormal},
        {u"震源速報", R::rtEpicenterOnly, R::rtEpicenterOnly},
        {u"震度速報", R::rtIntensityOnly, R::rtIntensityOnly},
        {u"南海トラフ地震関連解説情報", R::rtOthers, R::rtTsunamiForecast},
        {u"大津波警報・津波警報・注意報・予報", R::rtOthers, R::rtOoTsunamiKeiho},
        {u"津波警報・注意報・予報", R::rtOthers, R::rtTsunamiKeiho},
        {u"津波予報", R::rtTsunamiYoho, R::rtTsunamiYoho},
        {u"津波観測に関する情報", R::rtTsunamiObservation, R::rtTsunamiObservation},
        {u"", R::rtOthers, R::rtOthers},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Title).toStdString());
        EXPECT_EQ(QuakeReportType(QString::fromUtf16(c.Title)), c.Quake);
        EXPECT_EQ(TsunamiReportType(QString::fromUtf16(c.Title)), c.Tsunami);
    }
}

TEST(JmaJsonTest, PathsAndItems) {
    const QJsonValue v =
        QJsonDocument::fromJson(
            R"({"a":{"b":[{"c":"x"},{"c":7}]},"n":null,"o":{"Area":{"Name":"one"}},"f":6.5})")
            .object();
    // Paths use dots for members and [i] for array items, and numbers come back as text. A missing
    // index, a null, a member name applied to an array and a negative index all give no value.
    EXPECT_EQ(JsonText(v, QStringLiteral("a.b[0].c")), QStringLiteral("x"));
    EXPECT_EQ(JsonText(v, QStringLiteral("a.b[1].c")), QStringLiteral("7"));
    EXPECT_EQ(JsonText(v, QStringLiteral("f")), QStringLiteral("6.5"));
    EXPECT_FALSE(JsonText(v, QStringLiteral("a.b[2].c")));
    EXPECT_FALSE(JsonText(v, QStringLiteral("n")));
    EXPECT_FALSE(JsonText(v, QStringLiteral("a.b.c")));
    EXPECT_FALSE(JsonText(v, QStringLiteral("a.b[-1]")));
    // One item as an object where an array usually stands counts as a list of one.
    EXPECT_EQ(JsonItems(*JsonPath(v, QStringLiteral("o.Area"))).size(), 1u);
    EXPECT_EQ(JsonItems(*JsonPath(v, QStringLiteral("a.b"))).size(), 2u);
    EXPECT_TRUE(JsonItems(QJsonValue(QStringLiteral("s"))).empty());
}

// A first walk with an empty set reads every entry, adds each json name to known and never meets a
// known one. The six type counts below add up to 629.
TEST_F(TJmaParseTest, RealQuakeListFirstWalk) {
    const QString text = Fixture(QStringLiteral("quake/list.json"));
    if (text.isEmpty()) GTEST_SKIP() << "no fixtures";
    QSet<QString> known;
    const TJmaListResult r = ParseJmaList(text, TJmaListKind::lkQuake, known, false);
    ASSERT_TRUE(r.IsArray);
    EXPECT_FALSE(r.MetKnown);
    ASSERT_EQ(r.Records.size(), 629u);
    EXPECT_EQ(known.size(), 629);

    std::map<TReportType, int> counts;
    for (const auto& rec : r.Records)
        ++counts[rec->ReportType];
    EXPECT_EQ(counts[TReportType::rtNormal], 497);
    EXPECT_EQ(counts[TReportType::rtIntensityOnly], 95);
    EXPECT_EQ(counts[TReportType::rtEpicenterOnly], 31); // 震源に関する情報, renamed
    EXPECT_EQ(counts[TReportType::rtEpicenterChanged], 4);
    EXPECT_EQ(counts[TReportType::rtTeleseism], 1);
    EXPECT_EQ(counts[TReportType::rtOthers], 1);

    // CttIndex and ID are the first and second underscore-separated fields of the json name. No
    // tsunami area list is made for a quake record.
    const TJmaRec& first = *r.Records[0];
    EXPECT_EQ(first.Json, QStringLiteral("20240103182109_20240103181836_VXSE5k_1.json"));
    EXPECT_EQ(first.CttIndex, QStringLiteral("20240103182109"));
    EXPECT_EQ(first.ID, QStringLiteral("20240103181836"));
    EXPECT_EQ(first.Title, QStringLiteral("震源・震度情報"));
    EXPECT_EQ(first.EpicenterName, QStringLiteral("能登半島沖"));
    EXPECT_EQ(first.EpicenterCode, 495);
    EXPECT_NEAR(first.Epicenter.Y, 37.1, 1e-5);
    EXPECT_NEAR(first.Epicenter.X, 136.7, 1e-5);
    EXPECT_EQ(first.Depth, QStringLiteral("10km"));
    EXPECT_FLOAT_EQ(first.Magnitude, 2.9f);
    EXPECT_EQ(first.MaxIntesity, QStringLiteral("1"));
    EXPECT_FALSE(first.IsTraining);
    EXPECT_EQ(first.OccurTime, EncodeDateTime(2024, 1, 3, 18, 18));
    EXPECT_EQ(first.ReportTime, EncodeDateTime(2024, 1, 3, 18, 21));
    EXPECT_FALSE(first.TsunamiAreaList);

    for (const auto& rec : r.Records) {
        if (rec->Json == QStringLiteral("20240103175342_20240103175124_VXSE52_0.json")) {
            EXPECT_EQ(rec->Title, QStringLiteral("震源速報"));
            EXPECT_EQ(rec->ReportType, TReportType::rtEpicenterOnly);
        }
        if (rec->Json == QStringLiteral("20240103175257_20240103175124_VXSE51_0.json")) {
            // 震度速報 has no epicentre: the first prefecture of "int" names it.
            EXPECT_EQ(rec->EpicenterName, QStringLiteral("石川県"));
            EXPECT_EQ(rec->EpicenterCode, 0);
            EXPECT_EQ(rec->Depth, QStringLiteral("-"));
        }
        if (rec->Json == QStringLiteral("20240103130152_20240103105438_VXSE61_0.json")) {
            EXPECT_NEAR(rec->Epicenter.Y, 37 + 22.4 / 60, 1e-4);
            EXPECT_NEAR(rec->Epicenter.X, 136 + 52.3 / 60, 1e-4);
            EXPECT_EQ(rec->Depth, QStringLiteral("13km"));
        }
        // rtOthers entries carry neither an area code nor a magnitude.
        if (rec->ReportType == TReportType::rtOthers) {
            EXPECT_EQ(rec->EpicenterCode, 0);
            EXPECT_FLOAT_EQ(rec->Magnitude, 0);
        }
    }
}

TEST_F(TJmaParseTest, LaterWalksStopAtTheFirstKnownName) {
    const QString text = Fixture(QStringLiteral("quake/list.json"));
    if (text.isEmpty()) GTEST_SKIP() << "no fixtures";
    QSet<QString> known;
    ParseJmaList(text, TJmaListKind::lkQuake, known, false);
    const TJmaListResult again = ParseJmaList(text, TJmaListKind::lkQuake, known, false);
    EXPECT_TRUE(again.MetKnown);
    EXPECT_TRUE(again.Records.empty());

    // Two new entries on top; a third new one below a known one is never read.
    QJsonArray list = QJsonDocument::fromJson(text.toUtf8()).array();
    QJsonObject newest = list.at(0).toObject();
    newest[QStringLiteral("json")] = QStringLiteral("new1.json");
    newest[QStringLiteral("ift")] = QStringLiteral("訓練_k");
    newest[QStringLiteral("ttl")] = QStringLiteral("震度速報");
    newest[QStringLiteral("int")] = QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("13")}}};
    QJsonObject second = list.at(0).toObject();
    second[QStringLiteral("json")] = QStringLiteral("new2.json");
    QJsonObject hidden = list.at(0).toObject();
    hidden[QStringLiteral("json")] = QStringLiteral("hidden.json");
    list.insert(1, hidden);
    list.prepend(second);
    list.prepend(newest);
    // The built list runs newest, second, the old first entry, then hidden. The walk reads the two
    // new entries, stops at the known one and never sees hidden, so hidden is not added to known.
    // ift 訓練_k marks newest as training, and its int code 13 gives 東京都 as the epicentre name.
    const TJmaListResult r =
        ParseJmaList(QString::fromUtf8(QJsonDocument(list).toJson()), TJmaListKind::lkQuake, known, false);
    ASSERT_EQ(r.Records.size(), 2u);
    EXPECT_TRUE(r.MetKnown);
    EXPECT_TRUE(r.Records[0]->IsTraining);
    EXPECT_EQ(r.Records[0]->EpicenterName, QStringLiteral("東京都"));
    EXPECT_FALSE(r.Records[1]->IsTraining);
    EXPECT_FALSE(known.contains(QStringLiteral("hidden.json")));
}

TEST_F(TJmaParseTest, NotAListChangesNothing) {
    // Only the text [] is an array. Empty text, an object, HTML, broken JSON and a bare string
    // give no records.
    for (const char* text : {"", "{}", "[]", "<html>503</html>", "[1,2", "\"x\""}) {
        SCOPED_TRACE(text);
        QSet<QString> known;
        const TJmaListResult r = ParseJmaList(QString::fromLatin1(text), TJmaListKind::lkQuake, known, false);
        EXPECT_EQ(r.IsArray, std::string(text) == "[]");
        EXPECT_TRUE(r.Records.empty());
    }
    // Entries of the wrong type are walked without harm.
    QSet<QString> known;
    // Four entries of wrong types give four records: json 5 becomes the text 5, a magnitude of
    // 1e999 reads as 0, and a non-numeric area code reads as 0.
    const TJmaListResult r =
        ParseJmaList(QStringLiteral(R"([1,"x",null,{"json":5,"mag":"1e999","acd":"x","anm":"a"}])"),
                     TJmaListKind::lkQuake, known, false);
    ASSERT_EQ(r.Records.size(), 4u);
    EXPECT_FLOAT_EQ(r.Records[3]->Magnitude, 0);
    EXPECT_EQ(r.Records[3]->EpicenterCode, 0);
    EXPECT_EQ(r.Records[3]->Json, QStringLiteral("5"));
}

TEST_F(TJmaParseTest, RealTsunamiList) {
    const QString text = Fixture(QStringLiteral("tsunami/list.json"));
    if (text.isEmpty()) GTEST_SKIP() << "no fixtures";
    QSet<QString> known;
    // The tsunami list's one record has no CttIndex, and its area item 802 is found in the area
    // table with its name.
    const TJmaListResult r = ParseJmaList(text, TJmaListKind::lkTsunami, known, false);
    ASSERT_EQ(r.Records.size(), 1u);
    const TJmaRec& rec = *r.Records[0];
    EXPECT_EQ(rec.ReportType, TReportType::rtTsunamiYoho);
    EXPECT_TRUE(rec.CttIndex.isEmpty());
    EXPECT_EQ(rec.EpicenterName, QStringLiteral("与那国島近海"));
    EXPECT_EQ(rec.Depth, QStringLiteral("10km"));
    ASSERT_TRUE(rec.TsunamiAreaList);
    ASSERT_EQ(rec.TsunamiAreaList->Items.size(), 1u);
    const TTsunamiItem& item = rec.TsunamiAreaList->Items[0];
    EXPECT_EQ(item.TsunamiCode, 802);
    ASSERT_NE(item.TsunamiArea, nullptr);
    EXPECT_EQ(item.TsunamiArea->AreaName, QStringLiteral("宮古島・八重山地方"));
    EXPECT_EQ(item.TsunamiKind, QStringLiteral("津波予報（若干の海面変動）"));
}

TEST_F(TJmaParseTest, TsunamiForecastsAndObservationsOnlyWithDetails) {
    const QString text =
        QStringLiteral(R"([{"ttl":"津波観測に関する情報","json":"a.json","kind":[]},)"
                       R"({"ttl":"各地の満潮時刻・津波到達予想時刻に関する情報","json":"b.json"},)"
                       R"({"ttl":"津波注意報","json":"c.json","kind":{"code":"999","kind":"津波注意報"}}])");
    // Without details only the 津波注意報 survives, because observation and tide-time reports are
    // dropped; all three names still enter known. The kind given as a single object yields one
    // item, and code 999 has no area.
    for (bool details : {false, true}) {
        SCOPED_TRACE(details);
        QSet<QString> known;
        const TJmaListResult r = ParseJmaList(text, TJmaListKind::lkTsunami, known, details);
        ASSERT_EQ(r.Records.size(), details ? 3u : 1u);
        EXPECT_EQ(known.size(), 3); // the names of dropped reports are never considered again
        const TJmaRec& last = *r.Records.back();
        EXPECT_EQ(last.ReportType, TReportType::rtTsunamiChuiho);
        ASSERT_EQ(last.TsunamiAreaList->Items.size(), 1u); // one kind as an object
        EXPECT_EQ(last.TsunamiAreaList->Items[0].TsunamiArea, nullptr);
    }
}

TEST_F(TJmaParseTest, RealIntensityDocuments) {
    struct TCase {
        const char* File;
        int Prefs;
        const char16_t* Comment0;
        const char16_t* Comment1;
    };
    const TCase cases[] = {
        {"quake/20260728162848_20260728162718_VXSE51_0.json", 7, u"今後の情報に注意してください。", u""},
        {"quake/20260728163148_20260728162718_VXSE5k_1.json", 19,
         u"津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。\nこの地震について、緊急地震速報"
         u"を発表しています。",
         u"＊印は気象庁以外の震度観測点についての情報です。"},
    };
    // Each document fills Comments 0 to 3 and leaves Intensity as JSON text holding an array of
    // prefectures, the first here being 熊本県 at 7. Text that is not a JSON object makes
    // FillJmaDetails return false.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const QString text = Fixture(QString::fromLatin1(c.File));
        if (text.isEmpty()) GTEST_SKIP() << "no fixtures";
        TJmaRec rec;
        rec.ReportType = TReportType::rtNormal;
        ASSERT_TRUE(FillJmaDetails(rec, text));
        EXPECT_EQ(rec.Comments[0], QString::fromUtf16(c.Comment0));
        EXPECT_EQ(rec.Comments[1], QString::fromUtf16(c.Comment1));
        EXPECT_TRUE(rec.Comments[3].startsWith(QStringLiteral("２８日１６時２７分ころ、")));
        const QJsonArray prefs = QJsonDocument::fromJson(rec.Intensity.toUtf8()).array();
        ASSERT_EQ(prefs.size(), c.Prefs);
        EXPECT_EQ(prefs.at(0).toObject()[QStringLiteral("Name")].toString(), QStringLiteral("熊本県"));
        EXPECT_EQ(prefs.at(0).toObject()[QStringLiteral("MaxInt")].toString(), QStringLiteral("7"));
    }
    TJmaRec rec;
    EXPECT_FALSE(FillJmaDetails(rec, QStringLiteral("<html></html>")));
    EXPECT_FALSE(FillJmaDetails(rec, QStringLiteral("[]")));
}

TEST_F(TJmaParseTest, OthersTakeTheInfoTexts) {
    // For rtOthers, InfoKind, the body Text and the headline go into slots 0, 1 and 3. Slot 2
    // stays empty and the Intensity text is cleared.
    TJmaRec rec;
    rec.ReportType = TReportType::rtOthers;
    rec.Intensity = QStringLiteral("[]");
    ASSERT_TRUE(
        FillJmaDetails(rec, QStringLiteral(R"({"Head":{"Headline":{"Text":"h"}},)"
                                           R"("Body":{"EarthquakeInfo":{"InfoKind":"k","Text":"t"}}})")));
    EXPECT_EQ(rec.Comments[0], QStringLiteral("k"));
    EXPECT_EQ(rec.Comments[1], QStringLiteral("t"));
    EXPECT_EQ(rec.Comments[2], QString());
    EXPECT_EQ(rec.Comments[3], QStringLiteral("h"));
    EXPECT_TRUE(rec.Intensity.isEmpty());
}

// A warning with areas of three blocks; an area code the table does not know; one item given as an
// object.
TEST_F(TJmaParseTest, WarningItemsCompletedAndSorted) {
    TJmaRec rec;
    rec.ReportType = TReportType::rtTsunamiKeiho;
    rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    for (int code : {100, 210, 220, 802, 9999}) {
        TTsunamiItem item;
        item.TsunamiCode = code;
        item.TsunamiArea = FindTsunamiArea(code);
        rec.TsunamiAreaList->Items.push_back(item);
    }
    ASSERT_NE(FindTsunamiArea(210), nullptr);
    ASSERT_NE(FindTsunamiArea(220), nullptr);
    // In the raw string, \\n and \\N are JSON for the two-character escapes backslash-n and
    // backslash-N, and both become CR LF in Comments[2]. Area 12345 matches no item and adds none,
    // so the items stay at five.
    const QString doc = QStringLiteral(
        R"({"Head":{"Headline":{"Text":"警報"}},"Body":{"Text":"b","Comments":{"WarningComment":{"Text":"一\\n二\\N三"}},)"
        R"("Tsunami":{"Forecast":{"Item":[)"
        R"({"Area":{"Code":"100"},"Category":{"Kind":{"Code":"62"}},"MaxHeight":{"TsunamiHeight":"1"}},)"
        R"({"Area":{"Code":"210"},"Category":{"Kind":{"Code":"51"}},"MaxHeight":{"TsunamiHeight":"3"}},)"
        R"({"Area":{"Code":"220"},"Category":{"Kind":{"Code":"62"}},"MaxHeight":{"TsunamiHeight":"1"}},)"
        R"({"Area":{"Code":"802"},"Category":{"Kind":{"Code":"71"}}},)"
        R"({"Area":{"Code":"9999"},"Category":{"Kind":{"Code":"x"}}},)"
        R"({"Area":{"Code":"12345"},"Category":{"Kind":{"Code":"52"}}}]}}}})");
    ASSERT_TRUE(FillJmaTsunamiDetails(rec, doc));
    EXPECT_EQ(rec.Comments[0], QStringLiteral("警報"));
    EXPECT_EQ(rec.Comments[1], QStringLiteral("b"));
    EXPECT_EQ(rec.Comments[2], QStringLiteral("一\r\n二\r\n三"));
    std::vector<int> order;
    for (const TTsunamiItem& i : rec.TsunamiAreaList->Items)
        order.push_back(i.TsunamiCode);
    // Block value ascending (unknown 0, 奄美沖縄 30, 北海道 51, 東北 71), within a block by item value.
    const int tohokuFirst = FindTsunamiArea(210)->BlockCode == FindTsunamiArea(220)->BlockCode ? 220 : 210;
    const std::vector<int> expected = tohokuFirst == 220 ? std::vector<int>{9999, 802, 100, 220, 210}
                                                         : std::vector<int>{9999, 802, 100, 210, 220};
    EXPECT_EQ(order, expected);
    const TTsunamiItem& warned =
        *std::find_if(rec.TsunamiAreaList->Items.begin(), rec.TsunamiAreaList->Items.end(),
                      [](const TTsunamiItem& I) { return I.TsunamiCode == 210; });
    // Kind code 51 is stored as given, the item's value becomes 71, and the height text is copied.
    EXPECT_EQ(warned.KindCode, 51);
    EXPECT_EQ(warned.Value, 71);
    EXPECT_EQ(warned.Height, QStringLiteral("3"));
}

TEST_F(TJmaParseTest, ObservationAndForecastItems) {
    TJmaRec obs;
    obs.ReportType = TReportType::rtTsunamiObservation;
    // A single observation Item given as an object still yields one observation. Times with +09:00
    // come back as the same clock time, and a non-numeric height such as 微弱 stays as text with a
    // numeric maximum of 0.
    ASSERT_TRUE(FillJmaTsunamiDetails(
        obs,
        QStringLiteral(
            R"({"Body":{"Tsunami":{"Observation":{"Item":{"Area":{"Code":"802"},"Station":[)"
            R"({"Name":"s1","Code":"1","MaxHeight":{"DateTime":"2026-09-30T14:30:00+09:00","TsunamiHeight":"0.3"}},)"
            R"({"Name":"s2","Code":"2","MaxHeight":{"TsunamiHeight":"微弱"}}]}}}}})")));
    ASSERT_EQ(obs.TsunamiAreaList->Observations.size(), 1u);
    const TTsunamiObservationItem& o = obs.TsunamiAreaList->Observations[0];
    EXPECT_EQ(o.Code, 802);
    EXPECT_FLOAT_EQ(o.MaxHeight, 0.3f);
    ASSERT_EQ(o.Stations.size(), 2u);
    EXPECT_EQ(o.Stations[0].ArrivalTime, EncodeDateTime(2026, 9, 30, 14, 30));
    EXPECT_EQ(o.Stations[1].TsunamiHeight, QStringLiteral("微弱"));
    EXPECT_FLOAT_EQ(o.Stations[1].TsunamiMaxHeight, 0);

    TJmaRec fc;
    fc.ReportType = TReportType::rtTsunamiForecast;
    // The forecast's single Station object yields one station carrying both its arrival and
    // high-tide times.
    ASSERT_TRUE(FillJmaTsunamiDetails(
        fc,
        QStringLiteral(
            R"({"Body":{"Tsunami":{"Forecast":{"Item":[{"Area":{"Code":"100"},)"
            R"("FirstHeight":{"ArrivalTime":"2026-09-30T15:00:00+09:00"},"MaxHeight":{"TsunamiHeight":"1"},)"
            R"("Station":{"Name":"st","Code":"5","FirstHeight":{"ArrivalTime":"2026-09-30T15:10:00+09:00"},)"
            R"("HighTideDateTime":"2026-09-30T18:00:00+09:00"}}]}}}})")));
    ASSERT_EQ(fc.TsunamiAreaList->Forecasts.size(), 1u);
    const TTsunamiForecastItem& f = fc.TsunamiAreaList->Forecasts[0];
    EXPECT_EQ(f.TsunamiMaxHeight, QStringLiteral("1"));
    EXPECT_EQ(f.TsunamiArrivalTime, EncodeDateTime(2026, 9, 30, 15, 0));
    ASSERT_EQ(f.Stations.size(), 1u);
    EXPECT_EQ(f.Stations[0].HighTideDateTime, EncodeDateTime(2026, 9, 30, 18, 0));
}

TEST(JmaFileNameTest, OnlyPlainNamesReachTheCache) {
    struct TCase {
        const char* Name;
        bool Safe;
    };
    // Names that are empty, dot-only, contain .., a slash or a backslash, a control character or a
    // drive colon are rejected. A dot inside a plain name is allowed.
    const TCase cases[] = {
        {"20260728163148_20260728162718_VXSE5k_1.json", true},
        {"a.b.json", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.json", false},
        {"a/b.json", false},
        {"a\\b.json", false},
        {"x..json", false},
        {"/etc/passwd", false},
        {"a\nb", false},
        {"C:x", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsSafeJmaFileName(QString::fromLatin1(c.Name)), c.Safe);
    }
}

} // namespace
