/*
 * Checks the loaders of the fixed reference tables (prefectures, epicenters, areas, area codes and
 * cities) and the address resolver built on them. The loaders fill global lists that other code
 * indexes by position or searches by code. Each loader reads its bundled table or takes rows
 * passed in. It skips rows with the wrong field count and logs bad numbers with their line. The
 * fixture resets the lists before and after each test, so a list holds only what that test loaded.
 * Random picks take a number source, so the drawn index can be fixed.
 */
#include "core/ReferenceData.h"
#include "core/AreaCodeLocation.h"
#include "core/Clock.h"
#include "core/Geodesy.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class TReferenceDataTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        // The lists are global, so clearing them here keeps one test's rows out of the next.
        ResetReferenceData();
    }
    void TearDown() override {
        ResetReferenceData();
        TTolvoTest::TearDown();
    }
};

TEST_F(TReferenceDataTest, PrefCodeFollowsTheMonitorRegionOrder) {
    // Without arguments the loader reads the bundled table.
    LoadPrefCode();
    // The position is the prefecture index used everywhere: 51 regions, fixed order.
    ASSERT_EQ(PrefCodeList.size(), 51u);
    const TPrefRec& first = PrefCodeList.front();
    EXPECT_EQ(first.Code, 10);
    EXPECT_EQ(first.Area, 0);
    EXPECT_EQ(first.Name, QStringLiteral("北海道中部"));
    // GeoPoint holds longitude in X and latitude in Y; DispPoint is computed from it with
    // LatLonToMonitorPoint.
    EXPECT_FLOAT_EQ(first.GeoPoint.X, 141.3543f);
    EXPECT_FLOAT_EQ(first.GeoPoint.Y, 43.0620f);
    EXPECT_EQ(first.DispPoint, LatLonToMonitorPoint(first.GeoPoint));
    EXPECT_EQ(PrefCodeList[15].Name, QStringLiteral("東京都"));
    EXPECT_EQ(PrefCodeList[50].Name, QStringLiteral("東京都島部"));
    EXPECT_EQ(PrefCodeList[50].Code, 91);
}

TEST_F(TReferenceDataTest, LoadersSkipRowsOfTheWrongShapeAndLogBadNumbers) {
    // Only rows of exactly five fields are kept. The four- and six-field rows are dropped without
    // a log line. The non-numeric code "x3" is logged with its 1-based line number, 4.
    LoadPrefCode({QStringLiteral("10,0,北海道中部,43.0620,141.3543"), QStringLiteral("11,0,four,fields"),
                  QStringLiteral("12,0,six,fields,1,2"), QStringLiteral("x3,0,bad,43.0,141.0"),
                  QStringLiteral("20,1,青森県,40.8246,140.7406")});
    ASSERT_EQ(PrefCodeList.size(), 2u);
    EXPECT_EQ(PrefCodeList[0].Code, 10);
    EXPECT_EQ(PrefCodeList[1].Code, 20);
    const QString log = ReadLog(QStringLiteral("TolvoError.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("(DataModuleUnit)LoadPrefCode: line 4"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("line 2")));
}

TEST_F(TReferenceDataTest, EpicenterRowsKeepCodeAndNameWithLeadingZerosAllowed) {
    // The bundled table keeps its file order and reads a leading-zero code such as "011" as 11.
    PrepareEpicenterList();
    ASSERT_FALSE(EpicenterList.empty());
    EXPECT_EQ(EpicenterList.front().Code, 11); // "011,北海道地方"
    EXPECT_EQ(EpicenterList.front().Name, QStringLiteral("北海道地方"));
    EXPECT_EQ(EpicenterList.back().Code, 999);
    EXPECT_EQ(EpicenterList.back().Name, QStringLiteral("遠地"));

    // Blank and space-only rows are skipped, surrounding spaces are trimmed, and a row without a
    // comma is dropped. Input order is kept, so 999 comes before 42.
    PrepareEpicenterList({QStringLiteral(" 999,遠地 "), QString(), QStringLiteral("   "),
                          QStringLiteral("042,a,b"), QStringLiteral("no comma")});
    ASSERT_EQ(EpicenterList.size(), 2u);
    EXPECT_EQ(EpicenterList[0].Code, 999);
    EXPECT_EQ(EpicenterList[0].Name, QStringLiteral("遠地"));
    EXPECT_EQ(EpicenterList[1].Code, 42);
    EXPECT_EQ(EpicenterList[1].Name, QStringLiteral("a,b")) << "the name is the rest after the first comma";
}

TEST_F(TReferenceDataTest, AreaCodeToNameFindsCodesOfTheSortedList) {
    // Before PrepareAreaList the list is empty and every lookup gives an empty name.
    EXPECT_EQ(AreaCodeToName(350), QString()) << "empty list";
    PrepareAreaList();
    // Codes rise strictly: sorted, with no duplicates.
    for (std::size_t i = 1; i < AreaList.size(); ++i) {
        ASSERT_LT(AreaList[i - 1].Code, AreaList[i].Code);
    }

    // Codes below the first, between existing ones such as 353, past the last, and negative codes
    // all give an empty name.
    const struct {
        int Code;
        const char16_t* Name;
    } cases[] = {{350, u"東京都２３区"},
                 {101, u"石狩地方中部"},
                 {100, u"石狩地方北部"},
                 {351, u"東京都多摩東部"},
                 {0, u""},
                 {99, u""},
                 {353, u""},
                 {999, u""},
                 {-1, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(AreaCodeToName(c.Code), QString::fromUtf16(c.Name));
    }
    // The last row is found too.
    EXPECT_EQ(AreaCodeToName(AreaList.back().Code), AreaList.back().Name);
}

TEST_F(TReferenceDataTest, AreaListIsSortedWhateverTheFileOrder) {
    // Rows given out of order come back sorted by code.
    PrepareAreaList({QStringLiteral("300,c"), QStringLiteral("100,a"), QStringLiteral("200,b")});
    ASSERT_EQ(AreaList.size(), 3u);
    EXPECT_EQ(AreaList[0].Code, 100);
    EXPECT_EQ(AreaCodeToName(200), QStringLiteral("b"));
    EXPECT_EQ(AreaCodeToName(300), QStringLiteral("c"));
}

TEST_F(TReferenceDataTest, AreaCodeRowsAcceptNumbersWithTrailingBlanks) {
    // Trailing blanks after a number are allowed; the three-field row is dropped.
    LoadAreaCodeList(
        {QStringLiteral("122,空知地方南部,43.1961 ,141.7758 "), QStringLiteral("123,three,fields")});
    ASSERT_EQ(AreaCodeList.size(), 1u);
    const TAreaCode& area = AreaCodeList.front();
    EXPECT_EQ(area.Code, 122);
    // X is longitude and Y latitude; DispXY comes from LatLonToMonitorPoint2x.
    EXPECT_FLOAT_EQ(area.LatLon.X, 141.7758f);
    EXPECT_FLOAT_EQ(area.LatLon.Y, 43.1961f);
    EXPECT_EQ(area.DispXY, LatLonToMonitorPoint2x(area.LatLon));

    LoadAreaCodeList();
    ASSERT_GT(AreaCodeList.size(), 13u);
    // File order: the line index is the area index the station table refers to.
    EXPECT_EQ(AreaCodeList[13].Code, 122);
    EXPECT_EQ(AreaCodeList[13].AreaName, QStringLiteral("空知地方南部"));
}

TEST_F(TReferenceDataTest, CityPosListHasOneInnerListPerPrefectureRun) {
    // Cities are grouped into one inner list for each run of consecutive rows with the same
    // prefecture.
    PrepareCityList();
    ASSERT_FALSE(CityPosList.empty());
    std::set<QString> seen;
    for (std::size_t i = 0; i < CityPosList.size(); ++i) {
        const auto& run = CityPosList[i];
        ASSERT_FALSE(run.empty());
        for (const TCityRec& city : run) {
            // Every city in a run shares the run's prefecture, and neighbouring runs differ.
            ASSERT_EQ(city.Pref, run.front().Pref);
        }
        if (i > 0) {
            EXPECT_NE(run.front().Pref, CityPosList[i - 1].front().Pref);
        }
        seen.insert(run.front().Pref);
    }
    EXPECT_EQ(seen.size(), CityPosList.size()) << "the table lists each prefecture in one run";
    const TCityRec& sapporo = CityPosList.front().front();
    // The first row keeps its code, its first city name, an empty second name, and longitude in X.
    EXPECT_EQ(sapporo.Code, 11002);
    EXPECT_EQ(sapporo.City0, QStringLiteral("札幌市"));
    EXPECT_TRUE(sapporo.City1.isEmpty());
    EXPECT_FLOAT_EQ(sapporo.LatLong.X, 141.3544f);
    EXPECT_FLOAT_EQ(sapporo.LatLong.Y, 43.0621f);
}

TEST_F(TReferenceDataTest, APrefectureComingBackStartsASecondRun) {
    // Runs follow row order, so A A B A A gives three runs, the last A starting again after B. The
    // five-field row is dropped, and the blanks around the last row are trimmed so its code reads
    // as 6.
    PrepareCityList({QStringLiteral("1,A,a1,,35.0,139.0"), QStringLiteral("2,A,a2,w,35.0,139.0"),
                     QStringLiteral("3,B,b1,,35.0,139.0"), QStringLiteral("4,A,a3,,35.0,139.0"),
                     QStringLiteral("5,A,five,fields,35.0"), QStringLiteral(" 6,A,a4,,35.0,139.0 ")});
    ASSERT_EQ(CityPosList.size(), 3u);
    EXPECT_EQ(CityPosList[0].size(), 2u);
    EXPECT_EQ(CityPosList[1].front().Pref, QStringLiteral("B"));
    ASSERT_EQ(CityPosList[2].size(), 2u);
    EXPECT_EQ(CityPosList[2][1].Code, 6);
    EXPECT_EQ(CityPosList[0][1].City1, QStringLiteral("w"));

    // Unprepare empties the outer list.
    UnprepareCityList();
    EXPECT_TRUE(CityPosList.empty());
}

TEST_F(TReferenceDataTest, RandomPicksDrawOnlyFromExistingRows) {
    // With an empty list the pick returns a default record: code 0 and an empty name.
    EXPECT_EQ(RandomEpicenter([](int) { return 0; }).Code, 0) << "empty list gives an empty record";
    EXPECT_TRUE(RandomArea([](int) { return 0; }).Name.isEmpty());

    PrepareEpicenterList();
    PrepareAreaList();
    int range = 0;
    // The source gets N, the smaller of RandomEpicenterRange and the list size, and returns an
    // index below it. Answering N - 1 picks the last row in range.
    const TEpicenterRec epicenter = RandomEpicenter([&range](int N) {
        range = N;
        return N - 1;
    });
    EXPECT_EQ(range, std::min<int>(RandomEpicenterRange, static_cast<int>(EpicenterList.size())));
    EXPECT_EQ(epicenter.Code, EpicenterList[range - 1].Code);

    // The area table may have fewer rows than the drawing range: the pick stays inside it.
    const TAreaRec area = RandomArea([&range](int N) {
        range = N;
        return N - 1;
    });
    EXPECT_LE(range, static_cast<int>(AreaList.size()));
    EXPECT_EQ(area.Code, AreaList[range - 1].Code);
    // A misbehaving source cannot index past the list.
    EXPECT_EQ(RandomArea([](int N) { return N + 5; }).Code, AreaList[range - 1].Code);
    EXPECT_EQ(RandomArea([](int) { return -3; }).Code, AreaList.front().Code);
    // The default source works on the real list.
    const TAreaRec any = RandomArea();
    EXPECT_FALSE(any.Name.isEmpty());
}

TEST_F(TReferenceDataTest, AddressResolvesToAreaPrefectureAndCity) {
    TAreaCodeLocation location;
    // Blanks around the address are trimmed. A known prefecture and a city at the start of the
    // text give all four fields; otherwise all four are empty.
    const struct {
        const char16_t* Address;
        const char16_t* AreaCode;
        const char16_t* AreaName;
        const char16_t* PrefName;
        const char16_t* CityName;
    } cases[] = {
        {u"東京都新宿区西新宿2丁目8-1", u"350", u"東京都２３区", u"東京都", u"新宿区"},
        {u"  東京都新宿区  ", u"350", u"東京都２３区", u"東京都", u"新宿区"},
        {u"北海道札幌市中央区北1条西2丁目", u"101", u"石狩地方中部", u"北海道", u"札幌市"},
        {u"神奈川県横浜市西区みなとみらい", u"360", u"神奈川県東部", u"神奈川県", u"横浜市"},
        {u"京都府京都市中京区", u"511", u"京都府南部", u"京都府", u"京都市"},
        // 大阪府大阪狭山市 follows 大阪府大阪市 and matches worse: the walk stops there.
        {u"大阪府大阪市北区梅田", u"520", u"大阪府北部", u"大阪府", u"大阪市"},
        {u"大阪府大阪狭山市狭山", u"521", u"大阪府南部", u"大阪府", u"大阪狭山市"},
        {u"Ｘ市どこか", u"", u"", u"", u""},
        {u"   ", u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        const QString address = QString::fromUtf16(c.Address);
        SCOPED_TRACE(address.toStdString());
        // Each SetAddress replaces all four results.
        location.SetAddress(address);
        EXPECT_EQ(location.AreaCode(), QString::fromUtf16(c.AreaCode));
        EXPECT_EQ(location.AreaName(), QString::fromUtf16(c.AreaName));
        EXPECT_EQ(location.PrefName(), QString::fromUtf16(c.PrefName));
        EXPECT_EQ(location.CityName(), QString::fromUtf16(c.CityName));
    }
}

TEST_F(TReferenceDataTest, AnAddressMatchingNothingClearsTheEarlierResult) {
    TAreaCodeLocation location;
    location.SetAddress(QStringLiteral("東京都新宿区"));
    ASSERT_EQ(location.AreaCode(), QStringLiteral("350"));
    // A failed match clears the earlier values instead of leaving them.
    location.SetAddress(QStringLiteral("abc"));
    EXPECT_TRUE(location.AreaCode().isEmpty());
    EXPECT_TRUE(location.AreaName().isEmpty());
    EXPECT_TRUE(location.PrefName().isEmpty());
    EXPECT_TRUE(location.CityName().isEmpty());
}

TEST_F(TReferenceDataTest, ResolverRowsComeFromTheAreaNameTable) {
    const TAreaCodeLocation location;
    ASSERT_FALSE(location.CityList.empty());
    ASSERT_FALSE(location.CodeList.empty());
    for (const auto& row : location.CityList) {
        // Each row holds one city and its code, so no city name contains the comma that separates
        // fields.
        ASSERT_FALSE(row.City.contains(u','));
        ASSERT_FALSE(row.Code.isEmpty());
    }
    // The code list starts with the table's first row, code 100.
    EXPECT_EQ(location.CodeList.front().Code, QStringLiteral("100"));
    EXPECT_EQ(location.CodeList.front().Name, QStringLiteral("石狩地方北部"));
}

} // namespace
