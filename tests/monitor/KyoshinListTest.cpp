/*
 * Exercises the station table reader and the global pool of station lists. ReadKMList turns text
 * lines (two header lines, then one comma-separated row per station) into TKyoshinRec records.
 * SetKMList fills KyoshinListPool with lists built from such a table, and TakeKMList hands lists
 * out. CopyKMList copies per-station fields between lists of equal length, leaving NameAlpha and
 * Prefecture untouched. The fixture resets the pool before and after each test because it is
 * process-wide state.
 */
#include "monitor/KyoshinList.h"

#include "core/Clock.h"
#include "core/Folders.h"
#include "core/Geodesy.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class TKyoshinListTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        // The pool outlives any single test, so it is emptied on both sides.
        ResetKyoshinListPool();
    }
    void TearDown() override {
        ResetKyoshinListPool();
        TTolvoTest::TearDown();
    }

    // The reader skips the first two lines whatever they hold; the second one names the twenty
    // columns a row must have.
    static QStringList Header() {
        return {
            QStringLiteral("SpotData version 7 (2025/11/05 05:46:08),1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,"
                           "17,18,19"),
            QStringLiteral("Enabled,Suspended,DataKind,SpotCode,SpotName,NameAlpha,AreaCode,AreaIndex,"
                           "Prefecture,PrefCode,PrefIndex,Latitude,Longitude,Elevation,Depth,X,Y,OffsetX,"
                           "OffsetY,Trace50")};
    }
    // A station row with the given Enabled/Suspended prefix and name.
    static QString Row(const QString& Flags, const QString& Name) {
        // Twenty fields including the two flags. X 268 and Y 75 with offsets 2 and -1 give
        // ScanPoint (270, 74), and the last field, 7, ends up in Trace64Index.
        return Flags + QStringLiteral(",Knet,HKD122,") + Name +
               QStringLiteral(",IWAMIZAWA,122,13,北海道中部,10,0,43.1974,141.7754,0,0,268,75,2,-1,7");
    }
};

TEST_F(TKyoshinListTest, OnlyEnabledUnsuspendedRowsOfTwentyFieldsAreTaken) {
    QStringList lines = Header();
    // Rejected rows: suspended (1,1), disabled (0,0), 19 fields and 21 fields. A row padded with
    // spaces is still taken, and the empty line is skipped.
    lines << Row(QStringLiteral("1,0"), QStringLiteral("taken0")) //
          << Row(QStringLiteral("1,1"), QStringLiteral("suspended"))
          << Row(QStringLiteral("0,0"), QStringLiteral("disabled"))
          << Row(QStringLiteral("1,0"), QStringLiteral("nineteen")).section(u',', 0, 18)
          << Row(QStringLiteral("1,0"), QStringLiteral("twentyone")) + QStringLiteral(",9")
          << QStringLiteral("  ") + Row(QStringLiteral("1,0"), QStringLiteral("taken1")) + QStringLiteral(" ")
          << QString();
    // The two header lines are never stations, whatever they hold.
    lines[0] = Row(QStringLiteral("1,0"), QStringLiteral("header"));

    const std::unique_ptr<TKyoshinList> list = ReadKMList(lines);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->Name, QStringLiteral("taken0"));
    EXPECT_EQ((*list)[0]->Index, 0);
    // Index counts taken stations, not lines, so taken1 gets 1 although four rows lie between.
    EXPECT_EQ((*list)[1]->Name, QStringLiteral("taken1"));
    EXPECT_EQ((*list)[1]->Index, 1);
}

TEST_F(TKyoshinListTest, StationFieldsComeFromTheRow) {
    QStringList lines = Header();
    lines << Row(QStringLiteral("1,0"), QStringLiteral("岩見沢"));
    const std::unique_ptr<TKyoshinList> list = ReadKMList(lines);
    ASSERT_EQ(list->size(), 1u);
    const TKyoshinRec& station = *list->front();
    // Fields the row does not fill start at these defaults: DateTime 0, Scale 255, colour and
    // averages 0. Prefecture stays empty even though the row has a prefecture column.
    EXPECT_EQ(station.KMIndex, TKyoshinIndex::acmap_s);
    EXPECT_EQ(station.DateTime, 0);
    // NameAlpha is the alpha column lowercased.
    EXPECT_EQ(station.NameAlpha, QStringLiteral("iwamizawa"));
    EXPECT_EQ(station.AreaCode, 122);
    EXPECT_EQ(station.AreaIndex, 13);
    EXPECT_EQ(station.PrefCode, 10);
    EXPECT_EQ(station.PrefIndex, 0);
    EXPECT_TRUE(station.Prefecture.isEmpty());
    // GeoPoint holds longitude in X and latitude in Y.
    EXPECT_FLOAT_EQ(station.GeoPoint.X, 141.7754f);
    EXPECT_FLOAT_EQ(station.GeoPoint.Y, 43.1974f);
    EXPECT_EQ(station.ScanPoint, (TPoint{270, 74})) << "pixel plus offset";
    EXPECT_EQ(station.DispPoint, LatLonToMonitorPoint(station.GeoPoint));
    EXPECT_EQ(station.Color, 0u);
    EXPECT_EQ(station.Scale, 255);
    EXPECT_EQ(station.NRScale, 0);
    EXPECT_EQ(station.Average, 0);
    EXPECT_FALSE(station.Reacted);
    EXPECT_FALSE(station.PrefReacted);
    EXPECT_EQ(station.Distance, 0);
    EXPECT_EQ(station.Trace64Index, 7);
}

TEST_F(TKyoshinListTest, RealStationTableTakesEveryEnabledStation) {
    const std::unique_ptr<QStringList> lines = LoadSListFromResource(QStringLiteral("SpotList"));
    ASSERT_NE(lines, nullptr);
    int enabled = 0;
    // Counts qualifying rows the same way the reader filters them, starting after the two header
    // lines.
    for (qsizetype i = 2; i < lines->size(); ++i) {
        const QStringList fields = lines->at(i).split(u',');
        if (fields.size() == 20 && fields[0] == QStringLiteral("1") && fields[1] == QStringLiteral("0"))
            ++enabled;
    }
    const std::unique_ptr<TKyoshinList> list = ReadKMList(*lines);
    ASSERT_EQ(static_cast<int>(list->size()), enabled);
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Indexes are dense and in list order, with no gaps for the skipped rows.
        ASSERT_EQ((*list)[i]->Index, static_cast<int>(i));
    }

    const auto iwamizawa = std::find_if(
        list->begin(), list->end(), [](const auto& Rec) { return Rec->Name == QStringLiteral("岩見沢"); });
    ASSERT_NE(iwamizawa, list->end());
    EXPECT_EQ((*iwamizawa)->ScanPoint, (TPoint{268, 75}));
    EXPECT_EQ((*iwamizawa)->AreaCode, 122);
    EXPECT_EQ((*iwamizawa)->AreaIndex, 13);
}

TEST_F(TKyoshinListTest, PoolStartsWithListCountPlusOneListsOfSeparateRecords) {
    // A count of 8 yields nine lists: the read list plus eight copies.
    const int stations = SetKMList(8);
    ASSERT_GT(stations, 0);
    ASSERT_EQ(KyoshinListPool.Count(), 9);

    std::set<const TKyoshinRec*> records;
    int withNameAlpha = 0;
    while (std::unique_ptr<TKyoshinList> list = KyoshinListPool.Pop()) {
        ASSERT_EQ(static_cast<int>(list->size()), stations);
        for (std::size_t i = 0; i < list->size(); ++i) {
            ASSERT_EQ((*list)[i]->Index, static_cast<int>(i));
            records.insert((*list)[i].get());
        }
        // Only the originally read list has NameAlpha, because the copies are made with
        // CopyKMList, which does not carry it.
        withNameAlpha += list->front()->NameAlpha.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(static_cast<int>(records.size()), 9 * stations) << "no record is shared between lists";
    EXPECT_EQ(withNameAlpha, 1) << "copies carry the CopyKMList fields only";
}

TEST_F(TKyoshinListTest, PoolKeepsAtMostSixteenLists) {
    // Asking for 20 copies still leaves no more than 16 lists in the pool.
    ASSERT_GT(SetKMList(20), 0);
    EXPECT_EQ(KyoshinListPool.Count(), 16);
}

TEST_F(TKyoshinListTest, NoStationsLeavesThePoolEmpty) {
    // A header-only table reads no stations, so nothing enters the pool and TakeKMList returns
    // null.
    EXPECT_EQ(SetKMList(8, Header()), 0);
    EXPECT_EQ(KyoshinListPool.Count(), 0);
    EXPECT_FALSE(TakeKMList());
}

TEST_F(TKyoshinListTest, AnEmptyPoolHandsOutNewCopiesOfTheStationList) {
    // A taker that falls behind (the analysis on a loaded machine) once held every list, and each
    // image after that was dropped.
    const int stations = SetKMList(2);
    ASSERT_GT(stations, 0);
    std::vector<std::unique_ptr<TKyoshinList>> taken;
    // The pool starts with three lists. The other 17 takes must still return full-size lists with
    // the last index stations - 1.
    for (int i = 0; i < 20; ++i) {
        taken.push_back(TakeKMList());
        ASSERT_TRUE(taken.back());
        ASSERT_EQ(static_cast<int>(taken.back()->size()), stations);
        EXPECT_EQ(taken.back()->back()->Index, stations - 1);
    }
    // Returning all 20 lists shows the cap of 16 also applies when lists come back.
    for (auto& list : taken)
        PushThreadList(&KyoshinListPool, list, KyoshinListPoolTag);
    EXPECT_EQ(KyoshinListPool.Count(), 16) << "the pool still keeps no more than 16";
}

TEST_F(TKyoshinListTest, CopyKMListCopiesTheStationFieldsOnly) {
    QStringList lines = Header();
    lines << Row(QStringLiteral("1,0"), QStringLiteral("a"))
          << Row(QStringLiteral("1,0"), QStringLiteral("b"));
    const std::unique_ptr<TKyoshinList> source = ReadKMList(lines);
    TKyoshinRec& s = *source->back();
    s.KMIndex = TKyoshinIndex::jma_s;
    s.DateTime = 46000.5;
    s.Prefecture = QStringLiteral("北海道");
    s.Color = 0xFF00FF00;
    s.Scale = 42;
    s.NRScale = 40;
    s.Average = 3.5f;
    s.Reacted = true;
    s.PrefReacted = true;
    s.Distance = 12.5f;

    TKyoshinList dest;
    for (int i = 0; i < 2; ++i)
        dest.push_back(std::make_unique<TKyoshinRec>());
    dest.back()->NameAlpha = QStringLiteral("kept");
    const TKyoshinRec* destRecord = dest.back().get();

    // Destination records are overwritten in place rather than replaced.
    ASSERT_TRUE(CopyKMList(source.get(), &dest));
    const TKyoshinRec& d = *dest.back();
    EXPECT_EQ(&d, destRecord) << "the records of Dest are reused";
    EXPECT_EQ(d.Index, 1);
    EXPECT_EQ(d.KMIndex, TKyoshinIndex::jma_s);
    EXPECT_EQ(d.DateTime, 46000.5);
    EXPECT_EQ(d.Name, QStringLiteral("b"));
    EXPECT_EQ(d.AreaCode, 122);
    EXPECT_EQ(d.AreaIndex, 13);
    EXPECT_EQ(d.PrefCode, 10);
    EXPECT_EQ(d.PrefIndex, 0);
    EXPECT_EQ(d.GeoPoint, s.GeoPoint);
    EXPECT_EQ(d.DispPoint, s.DispPoint);
    EXPECT_EQ(d.ScanPoint, s.ScanPoint);
    EXPECT_EQ(d.Color, 0xFF00FF00u);
    EXPECT_EQ(d.Scale, 42);
    EXPECT_EQ(d.NRScale, 40);
    EXPECT_EQ(d.Average, 3.5f);
    EXPECT_TRUE(d.Reacted);
    EXPECT_TRUE(d.PrefReacted);
    EXPECT_EQ(d.Distance, 12.5f);
    EXPECT_EQ(d.Trace64Index, 7);
    // NameAlpha keeps the destination's value and Prefecture is not copied, so both differ from
    // the source.
    EXPECT_EQ(d.NameAlpha, QStringLiteral("kept"));
    EXPECT_TRUE(d.Prefecture.isEmpty());
}

TEST_F(TKyoshinListTest, CopyKMListRefusesMissingOrMismatchedLists) {
    QStringList lines = Header();
    lines << Row(QStringLiteral("1,0"), QStringLiteral("a"))
          << Row(QStringLiteral("1,0"), QStringLiteral("b"));
    const std::unique_ptr<TKyoshinList> source = ReadKMList(lines);
    TKyoshinList shorter;
    shorter.push_back(std::make_unique<TKyoshinRec>());

    // A null list on either side is refused.
    EXPECT_FALSE(CopyKMList(nullptr, &shorter));
    EXPECT_FALSE(CopyKMList(source.get(), nullptr));
    // A length mismatch is refused, but only after the leading record has already been copied, as
    // the next check shows.
    EXPECT_FALSE(CopyKMList(source.get(), &shorter));
    EXPECT_EQ(shorter.front()->Name, QStringLiteral("a")) << "the copy stops where the lists part";

    TKyoshinList withHole;
    withHole.push_back(std::make_unique<TKyoshinRec>());
    withHole.push_back(nullptr);
    // A null record in the destination is refused and logged under CopyKMList in the error log.
    EXPECT_FALSE(CopyKMList(source.get(), &withHole));
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("CopyKMList")));

    // ClearKMList leaves the list with no records.
    ClearKMList(*source);
    EXPECT_TRUE(source->empty());
}

} // namespace
