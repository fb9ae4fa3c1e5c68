/*
 * Checks TEEWRec's text form, its Init and Assign, the FixedOneDecimal rounding helper and the
 * defaults InitNotifyInfo gives. ToString writes one Key=value pair per field, each ended by CRLF,
 * in a fixed order, so the tests compare whole strings or prefixes.
 */
#include "EEWTestSupport.h"

#include "core/EEWTypes.h"

namespace {

class EEWTypesTest : public TEEWTest {};

TEST_F(EEWTypesTest, ToStringWritesEveryFieldInOrder) {
    // MakeReport supplies the fields this test leaves alone, such as the magnitude, epicentre name
    // and depth that appear in the expected text.
    std::unique_ptr<TEEWRec> rec = MakeReport(QStringLiteral("20220620103137"), 2);
    rec->DateTime = EncodeDateTime(2022, 6, 20, 10, 31, 45);
    rec->ReportTime = EncodeDateTime(2022, 6, 20, 10, 31, 45);
    rec->OccurTime = EncodeDateTime(2022, 6, 20, 10, 31, 32);
    rec->IsAlert = true;
    // Each coordinate keeps one decimal in the text: 137.64 becomes 137.6 and 37.66 becomes 37.7.
    rec->Epicenter = TPointF{137.64f, 37.66f};
    // This is written as "3.0" in the expected text, the same result FixedOneDecimal gives for one
    // significant digit (4.26 becomes "4.0").
    rec->EstShindo = 3.46f;
    rec->SWaveReached = EncodeDateTime(2022, 6, 20, 10, 32, 20);
    rec->AlarmedAreas = QStringLiteral("石川県能登");
    rec->DataAccuracy = QStringLiteral("11111");
    const QString expected = QStringLiteral(
        "AppType=Kyoshin\r\nEEWState=None\r\nDateTime=2022-06-20 10:31:45\r\nIsCancel=false\r\n"
        "IsFinal=false\r\nIsTraining=false\r\nIsAlert=true\r\nReportNo=2\r\nReportID=20220620103137\r\n"
        "ReportTime=2022-06-20 10:31:45\r\nOccurTime=2022-06-20 10:31:32\r\nMagunitude=6.3\r\n"
        "EpicenterCoder=379\r\nEpicenterName=新潟県上中越沖\r\nEpicenter=137.6,37.7\r\nDepth=10km\r\n"
        "DepthInt=10\r\nMaxShindo=5弱\r\nHypeType=eew\r\nJson=\r\nSWaveReached=2022-06-20 10:32:20\r\n"
        "EstShindo=3.0\r\nAlarmedAreas=石川県能登\r\nDataAccuracy=11111\r\n");
    EXPECT_EQ(rec->ToString(), expected);
}

TEST_F(EEWTypesTest, ToStringNamesUnknownValuesAndMissingArrival) {
    TEEWRec rec;
    rec.Init(TAppType::apTraining);
    rec.State = TEEWState::esTraining;
    const QString text = rec.ToString();
    // apTraining has no name of its own in the text and is written as Unknown, and esTraining is
    // written as None; a record with no S-wave arrival time writes " -".
    EXPECT_TRUE(text.startsWith(QStringLiteral("AppType=Unknown\r\nEEWState=None\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nSWaveReached= -\r\n")));
    rec.AppType = TAppType::apProfessional;
    rec.State = TEEWState::esGridSearch;
    EXPECT_TRUE(rec.ToString().startsWith(QStringLiteral("AppType=Professional\r\nEEWState=GridSearch\r\n")));
}

TEST_F(EEWTypesTest, InitClearsAndAssignCopiesEveryField) {
    std::unique_ptr<TEEWRec> rec = MakeReport();
    rec->Active = true;
    rec->HoCount = 7;
    rec->State = TEEWState::esLevel;
    rec->Json = QStringLiteral("{}");
    TEEWRec copy;
    rec->Assign(&copy);
    EXPECT_EQ(copy.ToString(), rec->ToString());
    EXPECT_TRUE(copy.Active);
    EXPECT_EQ(copy.HoCount, 7);
    rec->Assign(nullptr); // ignored

    // After Init the record's text equals that of a default-constructed record with the same
    // AppType, and the fields ToString does not write (Active, HoCount) are cleared too.
    copy.Init(TAppType::apExpress);
    TEEWRec fresh;
    fresh.AppType = TAppType::apExpress;
    EXPECT_EQ(copy.ToString(), fresh.ToString());
    EXPECT_FALSE(copy.Active);
    EXPECT_EQ(copy.HoCount, 0);
    EXPECT_EQ(copy.State, TEEWState::esNone);
}

TEST_F(EEWTypesTest, FixedOneDecimalRoundsToSignificantDigitsFirst) {
    struct TCase {
        double Value;
        int Digits;
        const char* Expected;
    } cases[] = {
        {6.3, 2, "6.3"},    {6.25, 2, "6.3"}, {0.5, 2, "0.5"}, {10.0, 2, "10.0"}, {141.8666, 4, "141.9"},
        {35.66, 3, "35.7"}, {4.26, 1, "4.0"}, {4.6, 1, "5.0"}, {0.0, 1, "0.0"},   {137.6, 4, "137.6"},
    };
    // Value is first rounded to Digits significant digits and then written with one decimal: 6.25
    // with two digits is 6.3, 141.8666 with four is 141.9, and 4.6 with one becomes 5, written
    // "5.0".
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(FixedOneDecimal(c.Value, c.Digits), QString::fromUtf8(c.Expected));
    }
}

TEST_F(EEWTypesTest, InitNotifyInfoTakesTheDefaults) {
    std::unique_ptr<TNotifyInfo> info = InitNotifyInfo(TNotifyLevel::nlMaxShindo);
    EXPECT_EQ(info->NotifyLevel, TNotifyLevel::nlMaxShindo);
    EXPECT_EQ(info->CalcResult, TCalcResult::crOK);
    EXPECT_EQ(info->ReportNo, 1);
    EXPECT_EQ(info->Depth, 10);
    // ReachTime is compared exactly with Now(), which holds only if Now() returns the same value
    // on both reads.
    EXPECT_EQ(info->ReachTime, Now());
    EXPECT_FLOAT_EQ(info->Volume, 0.5f);
    EXPECT_TRUE(info->EqID.isEmpty());
}

} // namespace
