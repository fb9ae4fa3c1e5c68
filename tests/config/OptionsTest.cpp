/*
 * Checks TOptions, the store that builds a fixed sequence of TOptionsItemList objects over one
 * settings file in FHome, each a typed front end over catalogue item strings. Tests compare the
 * lists with the ListRows table and read catalogue defaults through the typed getters. They also
 * write a fresh file and compare it key by key with what the item strings alone predict, and
 * round-trip values between two stores. ParseIniText and SplitFields read the file and the item
 * strings without the code under test, and ExpectedIniText predicts each written value. Further
 * tests cover the https switch, ClearAll, city positions from hints, notification slots, scrambled
 * texts and the global Options pointer.
 */
#include "config/Options.h"
#include "config/IniFile.h"
#include "core/AppState.h"
#include "core/Scramble.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace {

// Fixture for tests that use the real settings file rather than an in-memory store.
class OptionsTest : public TTolvoTest {
protected:
    QString IniPath() const { return FHome.filePath(QStringLiteral("Tolvo.ini")); }

    // Returns empty bytes when the file is missing, so a test can tell no file from a written one
    // with isEmpty.
    QByteArray ReadIni() const {
        QFile file(IniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Truncate drops any earlier content. ASSERT_TRUE inside a void helper returns from the helper
    // only, not from the calling test.
    void WriteIniText(const char* Text) const {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Text);
    }
};

// Sections in file order, each with its keys and values in file order, read straight from the text.
using TIniLines = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

// Splitting on LF and trimming removes the CR of CRLF lines, so both line ends parse the same. A
// key line before any section, or one without =, is reported as a test failure and skipped.
TIniLines ParseIniText(const QByteArray& Bytes) {
    TIniLines result;
    for (QString line : QString::fromUtf8(Bytes).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // mid(1, size - 2) strips the brackets, so [NonUI] gives NonUI.
            result.push_back({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (result.empty() || eq < 0) {
            ADD_FAILURE() << "stray line: " << line.toStdString();
            continue;
        }
        // Only the first = splits the line, so a value may itself contain =.
        result.back().second.push_back({line.left(eq), line.mid(eq + 1)});
    }
    return result;
}

// The item string's fields: commas split, a field starting with a double quote runs to the next quote.
QStringList SplitFields(const QString& S) {
    // Example: a,"b,c",d gives a, b,c and d. An empty string gives one empty field. A trailing
    // comma gives a final empty field, which is how item strings ending in a comma reach seven
    // fields.
    QStringList fields;
    qsizetype i = 0;
    while (true) {
        QString field;
        // A quoted field ends at the next quote, and i moves past that quote onto the comma that
        // follows.
        if (i < S.size() && S[i] == u'"') {
            const qsizetype end = S.indexOf(u'"', i + 1);
            field = S.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const qsizetype end = S.indexOf(u',', i);
            field = S.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? S.size() : end;
        }
        fields << field;
        // The loop stops only after adding a field, so a field after the last comma is always
        // kept.
        if (i >= S.size()) break;
        ++i; // the comma
    }
    return fields;
}

// What a fresh store must write for one catalogue item, derived from its item string alone.
QString ExpectedIniText(const QStringList& F) {
    // F is the output of SplitFields: index 2 is the type, 3 the default and 6 the range or
    // choices.
    const QString& type = F[2];
    const QString& def = F[3];
    // Any boolean default other than 0, such as -1, is predicted as 1.
    if (type == u"itBoolean") return def == u"0" ? QStringLiteral("0") : QStringLiteral("1");
    if (type == u"itSingle") {
        // The range field keeps its literal backslash-n separators; replacing them with commas
        // lets split return its parts. The fourth part, when present, is the number of decimals,
        // otherwise 4. For 0\n1\n0.05\n2 and default 0.7 that gives 0.70; for default 139.6928
        // with no fourth part it gives 139.6928.
        const QStringList range =
            QString(F[6]).replace(QStringLiteral("\\n"), QStringLiteral(",")).split(u',');
        const int digits = range.size() >= 4 ? range[3].toInt() : 4;
        return QString::number(def.toDouble(), 'f', digits);
    }
    // A password default is plain text, so the file holds its scrambled form.
    if (type == u"itPassword") return Encrypt(def);
    // Everything else is written as its default text, with no expansion or reformatting.
    return def; // text, path (still with "$(AppDir)"), integer, choice index, "$AARRGGBB"
}

// One expected list: its class name, how to reach its pointer on TOptions, its item count and the
// section named for it in OptionsLists.
struct TListRow {
    const char* ClassName;
    std::function<TOptionsItemList*(TOptions&)> Field;
    int Count;
    const char* Section;
};

// Rows are in creation order; a row's index must match both FClassList and OptionsLists.
const TListRow ListRows[] = {
    {"TOptionsNonUI", [](TOptions& O) { return O.FOptionsNonUI.get(); }, 37, "NonUI"},
    {"TOptionsBasic", [](TOptions& O) { return O.FOptionsBasic.get(); }, 3, "Basic"},
    {"TOptionsCtrls", [](TOptions& O) { return O.FOptionsCtrls.get(); }, 4, "Ctrls"},
    {"TOptionsLocation", [](TOptions& O) { return O.FOptionsLocation.get(); }, 12, "UserLocation"},
    {"TOptionsNetAccess", [](TOptions& O) { return O.FOptionsNetAccess.get(); }, 8, "NetAccess"},
    {"TOptionsEEW", [](TOptions& O) { return O.FOptionsEEW.get(); }, 38, "EEW"},
    {"TOptionsEEWPanel", [](TOptions& O) { return O.FOptionsEEWPanel.get(); }, 47, "EEWPanel"},
    {"TOptionsMonitorPref", [](TOptions& O) { return O.FOptionsMonitorPref.get(); }, 51, "MonitorPref"},
    {"TOptionsNotification", [](TOptions& O) { return O.FOptionsNotification.get(); }, 36, "Notifications"},
    {"TOptionsKyoshinAccess", [](TOptions& O) { return O.FOptionsKyoshinAccess.get(); }, 10, "KyoshinAccess"},
    {"TOptionsKyoshinBasic", [](TOptions& O) { return O.FOptionsKyoshinBasic.get(); }, 32, "KyoshinBasic"},
    {"TOptionsKyoshinAdvanced", [](TOptions& O) { return O.FOptionsKyoshinAdvanced.get(); }, 21,
     "KyoshinAdvanced"},
    {"TOptionsShindo", [](TOptions& O) { return O.FOptionsShindo.get(); }, 15, "Shindo"},
    {"TOptionsJma", [](TOptions& O) { return O.FOptionsJma.get(); }, 6, "Jma"},
    {"TOptionsTsunami", [](TOptions& O) { return O.FOptionsTsunami.get(); }, 10, "Tsunami"},
    {"TOptionsJapanMap", [](TOptions& O) { return O.FOptionsJapanMap.get(); }, 22, "JapanMap"},
    {"TOptionsLabelOnMap", [](TOptions& O) { return O.FOptionsLabelOnMap.get(); }, 51, "LabelOnMap"},
    {"TOptionsIntJapanMap", [](TOptions& O) { return O.FOptionsIntJapanMap.get(); }, 19, "IntJapanMap"},
    {"TOptionsLabelOnIntMap", [](TOptions& O) { return O.FOptionsLabelOnIntMap.get(); }, 51, "LabelOnIntMap"},
    {"TOptionsLabelOnTsunamiMap", [](TOptions& O) { return O.FOptionsLabelOnTsunamiMap.get(); }, 51,
     "LabelOnTsunamiMap"},
    {"TOptionsWorldMap", [](TOptions& O) { return O.FOptionsWorldMap.get(); }, 10, "WorldMap"},
    {"TOptionsMapPos", [](TOptions& O) { return O.FOptionsMapPos.get(); }, 4, "MapPosEx"},
    {"TOptionsTimeSlider", [](TOptions& O) { return O.FOptionsTimeSlider.get(); }, 14, "TimeSlider"},
    {"TOptionsEqHistory", [](TOptions& O) { return O.FOptionsEqHistory.get(); }, 24, "EqHist"},
    {"TOptionsVideo", [](TOptions& O) { return O.FOptionsVideo.get(); }, 25, "Video"},
    {"TOptionsTwitter", [](TOptions& O) { return O.FOptionsTwitter.get(); }, 41, "Twitter"},
};

// The counts in ListRows sum to 642. A constructor that logged anything fails the last check.
TEST_F(OptionsTest, ListsAreCreatedInOrderWithTheirItems) {
    TOptions options;
    EXPECT_EQ(options.FIniFilePath, IniPath());
    // One row per list; a list added to TOptions without a row stops the test here.
    ASSERT_EQ(options.FClassList.size(), std::size(ListRows));
    int total = 0;
    for (size_t i = 0; i < std::size(ListRows); ++i) {
        const TListRow& row = ListRows[i];
        SCOPED_TRACE(row.ClassName);
        // Field reaches the list through its owning pointer, so a missing list shows up as null.
        TOptionsItemList* list = row.Field(options);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(options.FClassList[i], list);
        EXPECT_EQ(list->Count(), row.Count);
        EXPECT_STREQ(OptionsLists[i].ClassName, row.ClassName);
        EXPECT_STREQ(OptionsLists[i].Section, row.Section);
        total += list->Count();
    }
    EXPECT_EQ(total, 642);
    // Items read their sections from their own strings: one KyoshinBasic item lives in KyoshinAccess.
    EXPECT_EQ(options.FOptionsKyoshinBasic->Item(30)->Section(), QStringLiteral("KyoshinAccess"));
    EXPECT_EQ(options.FOptionsKyoshinBasic->Item(30)->KeyName(), QStringLiteral("LPDisableNoiseReduction"));
    // Lists may carry a display name, and it may be empty.
    EXPECT_EQ(options.FOptionsLocation->OptionsClassName(), QStringLiteral("現在地"));
    EXPECT_TRUE(options.FOptionsTwitter->OptionsClassName().isEmpty());
    // The log text is streamed as the failure message, so a failure shows what was logged.
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty())
        << ReadLog(QStringLiteral("TolvoError.log")).toStdString();
}

// Typed properties against the catalogue's defaults, a few per list, including each list's last item.
TEST_F(OptionsTest, TypedPropertiesReadTheCatalogueDefaults) {
    using TValue = std::variant<int, float, bool, TAlphaColor, QString>;
    // Names are trace labels, and several differ from their getter, such as
    // KyoshinAdvanced.PopupMainWindow for RestoreMainWindow. Pref00 to Pref50 are the 51
    // MonitorPref items, so Sensitivity(51) is outside the list and reads 0.
    const struct {
        const char* Name;
        std::function<TValue(TOptions&)> Get;
        TValue Expected;
    } cases[] = {
        {"NonUI.MainFormLeft", [](TOptions& O) { return TValue(O.FOptionsNonUI->MainFormLeft()); }, 200},
        {"NonUI.LastWindowState", [](TOptions& O) { return TValue(O.FOptionsNonUI->LastWindowState()); },
         true},
        {"NonUI.KyoshinListCount", [](TOptions& O) { return TValue(O.FOptionsNonUI->KyoshinListCount()); },
         8},
        {"NonUI.AudioVolume", [](TOptions& O) { return TValue(O.FOptionsNonUI->AudioVolume()); }, 0.7f},
        {"NonUI.SliderLastTime", [](TOptions& O) { return TValue(O.FOptionsNonUI->SliderLastTime()); },
         QStringLiteral("0")},
        {"NonUI.TwitterDummyPost", [](TOptions& O) { return TValue(O.FOptionsNonUI->TwitterDummyPost()); },
         false},
        {"Basic.UTCEnabled", [](TOptions& O) { return TValue(O.FOptionsBasic->UTCEnabled()); }, false},
        {"Basic.LayerTimerInterval",
         [](TOptions& O) { return TValue(O.FOptionsBasic->LayerTimerInterval()); }, 250},
        {"Ctrls.ScaleBlack", [](TOptions& O) { return TValue(O.FOptionsCtrls->ScaleBlack()); },
         TAlphaColor(0xFF303030)},
        {"Ctrls.PopupBack", [](TOptions& O) { return TValue(O.FOptionsCtrls->PopupBack()); },
         TAlphaColor(0xFFF0F0F0)},
        {"UserLocation.Longitude", [](TOptions& O) { return TValue(O.FOptionsLocation->Longitude()); },
         139.6928f},
        {"UserLocation.AreaName", [](TOptions& O) { return TValue(O.FOptionsLocation->AreaName()); },
         QStringLiteral("東京都２３区")},
        {"UserLocation.AreaCode", [](TOptions& O) { return TValue(O.FOptionsLocation->AreaCode()); }, 350},
        {"UserLocation.City", [](TOptions& O) { return TValue(O.FOptionsLocation->City()); },
         QStringLiteral("新宿区")},
        {"UserLocation.MarkerType", [](TOptions& O) { return TValue(O.FOptionsLocation->MarkerType()); }, 1},
        {"UserLocation.DrawOpacity", [](TOptions& O) { return TValue(O.FOptionsLocation->DrawOpacity()); },
         0.7f},
        {"NetAccess.TimeOut", [](TOptions& O) { return TValue(O.FOptionsNetAccess->TimeOut()); }, 20000},
        {"NetAccess.UserAgent", [](TOptions& O) { return TValue(O.FOptionsNetAccess->UserAgent()); },
         QStringLiteral("Tolvo (Windows; v1.0)")},
        {"NetAccess.RequestAccept", [](TOptions& O) { return TValue(O.FOptionsNetAccess->RequestAccept()); },
         QStringLiteral("text/html")},
        {"EEW.PWaveVisible", [](TOptions& O) { return TValue(O.FOptionsEEW->PWaveVisible()); }, true},
        {"EEW.SWaveColor", [](TOptions& O) { return TValue(O.FOptionsEEW->SWaveColor()); },
         TAlphaColor(0xFFFF0000)},
        {"EEW.AfterLastUpdate", [](TOptions& O) { return TValue(O.FOptionsEEW->AfterLastUpdate()); }, 480},
        {"EEW.SignalNowType", [](TOptions& O) { return TValue(O.FOptionsEEW->SignalNowType()); }, 1},
        {"EEW.SignalNowDelaySecond",
         [](TOptions& O) { return TValue(O.FOptionsEEW->SignalNowDelaySecond()); }, 8},
        {"EEWPanel.Shindo2", [](TOptions& O) { return TValue(O.FOptionsEEWPanel->Shindo2()); },
         TAlphaColor(0xFF36AAF9)},
        {"EEWPanel.NormalBackColor",
         [](TOptions& O) { return TValue(O.FOptionsEEWPanel->NormalBackColor()); }, TAlphaColor(0xD00000FF)},
        {"EEWPanel.DisplayPriority",
         [](TOptions& O) { return TValue(O.FOptionsEEWPanel->DisplayPriority()); }, 0},
        {"EEWPanel.ChartGridlines6Color",
         [](TOptions& O) { return TValue(O.FOptionsEEWPanel->ChartGridlines6Color()); },
         TAlphaColor(0xFFFFCCCC)},
        {"MonitorPref.Pref00", [](TOptions& O) { return TValue(O.FOptionsMonitorPref->Sensitivity(0)); },
         0.5f},
        {"MonitorPref.Pref27", [](TOptions& O) { return TValue(O.FOptionsMonitorPref->Sensitivity(27)); },
         1.0f},
        {"MonitorPref.Pref50", [](TOptions& O) { return TValue(O.FOptionsMonitorPref->Pref50()); }, 0.7f},
        {"MonitorPref.Pref51", [](TOptions& O) { return TValue(O.FOptionsMonitorPref->Sensitivity(51)); },
         0.0f},
        {"Notifications.Value3", [](TOptions& O) { return TValue(O.FOptionsNotification->Threshold(3)); },
         4.5f},
        {"Notifications.Volume4", [](TOptions& O) { return TValue(O.FOptionsNotification->Volume(4)); },
         0.70f},
        {"Notifications.Popup5", [](TOptions& O) { return TValue(O.FOptionsNotification->Popup(5)); }, false},
        {"Notifications.Youtube4", [](TOptions& O) { return TValue(O.FOptionsNotification->Youtube(4)); },
         true},
        {"Notifications.Youtube5", [](TOptions& O) { return TValue(O.FOptionsNotification->Youtube5()); },
         false},
        {"Notifications.List0", [](TOptions& O) { return TValue(O.FOptionsNotification->List(0)); },
         QStringLiteral("警報音\\n現在地の予想震度\\n猶予時間\\n状況情報")},
        {"KyoshinAccess.ImageFile", [](TOptions& O) { return TValue(O.FOptionsKyoshinAccess->ImageFile()); },
         QStringLiteral(
             "(BaseURL)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif")},
        {"KyoshinAccess.EEW", [](TOptions& O) { return TValue(O.FOptionsKyoshinAccess->EEW()); },
         QStringLiteral("(BaseURL)webservice/hypo/eew/(dateTime).json")},
        {"KyoshinAccess.Retry", [](TOptions& O) { return TValue(O.FOptionsKyoshinAccess->Retry()); }, 4},
        {"KyoshinAccess.KyoshinSSL",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAccess->KyoshinSSL()); }, true},
        {"KyoshinBasic.MinSpotCount",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->MinSpotCount()); }, 500},
        {"KyoshinBasic.SpotSize", [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->SpotSize()); }, 2},
        {"KyoshinBasic.NoBlueSpot", [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->NoBlueSpot()); },
         8},
        {"KyoshinBasic.IndexFontName",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->IndexFontName()); },
         QStringLiteral("メイリオ")},
        {"KyoshinBasic.TimeFontSize",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->TimeFontSize()); }, 18.0f},
        {"KyoshinAccess.LPDisableNoiseReduction",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->LPDisableNoiseReduction()); }, true},
        {"KyoshinBasic.MinTimeSpan",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinBasic->MinTimeSpan()); }, 1200},
        {"KyoshinAdvanced.SpotAbsThreshold",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAdvanced->SpotAbsThreshold()); }, 18},
        {"KyoshinAdvanced.StayOnTop",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAdvanced->StayOnTop()); }, false},
        {"KyoshinAdvanced.PopupMainWindow",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAdvanced->RestoreMainWindow()); }, true},
        {"KyoshinAdvanced.ReactedBlendRate",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAdvanced->ReactedBlendRate()); }, 0.2f},
        {"KyoshinAdvanced.LabelLineColor",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAdvanced->LabelLineColor()); },
         TAlphaColor(0xA0FFFFFF)},
        {"KyoshinAdvanced.LabelFontColor",
         [](TOptions& O) { return TValue(O.FOptionsKyoshinAdvanced->LabelFontColor()); },
         TAlphaColor(0xFF000000)},
        {"Shindo.MinShindoInMap", [](TOptions& O) { return TValue(O.FOptionsShindo->MinShindoInMap()); }, 1},
        {"Shindo.Item2FontColor", [](TOptions& O) { return TValue(O.FOptionsShindo->Item2FontColor()); },
         TAlphaColor(0xFF404040)},
        {"Shindo.DisplayTime", [](TOptions& O) { return TValue(O.FOptionsShindo->DisplayTime()); }, 8},
        {"Jma.ResetTimeAfterEEW", [](TOptions& O) { return TValue(O.FOptionsJma->ResetTimeAfterEEW()); },
         300},
        {"Jma.TsunamiDetails", [](TOptions& O) { return TValue(O.FOptionsJma->TsunamiDetails()); }, false},
        {"Tsunami.LandMonoColor", [](TOptions& O) { return TValue(O.FOptionsTsunami->JapanMonoColor()); },
         TAlphaColor(0xFF5E5E5E)},
        {"Tsunami.OtsunamiColor", [](TOptions& O) { return TValue(O.FOptionsTsunami->OtsunamiColor()); },
         TAlphaColor(0xFF800080)},
        {"JapanMap.IsForeignMono", [](TOptions& O) { return TValue(O.FOptionsJapanMap->IsForeignMono()); },
         true},
        {"JapanMap.ForeignGrad2Color",
         [](TOptions& O) { return TValue(O.FOptionsJapanMap->ForeignGradColor2()); },
         TAlphaColor(0xFF404040)},
        {"JapanMap.PlateLineBlend", [](TOptions& O) { return TValue(O.FOptionsJapanMap->PlateLineBlend()); },
         0.3f},
        {"LabelOnMap.FontColor", [](TOptions& O) { return TValue(O.FOptionsLabelOnMap->FontColor()); },
         TAlphaColor(0x80FFFFFF)},
        {"LabelOnMap.FontSize", [](TOptions& O) { return TValue(O.FOptionsLabelOnMap->FontSize()); }, 11.0f},
        {"LabelOnMap.Pref47", [](TOptions& O) { return TValue(O.FOptionsLabelOnMap->Pref47()); }, true},
        {"IntJapanMap.SeaGradColor2",
         [](TOptions& O) { return TValue(O.FOptionsIntJapanMap->SeaGradColor2()); }, TAlphaColor(0xFF4070FF)},
        {"IntJapanMap.IsForeignMono",
         [](TOptions& O) { return TValue(O.FOptionsIntJapanMap->IsForeignMono()); }, false},
        {"IntJapanMap.KenkyoBlend", [](TOptions& O) { return TValue(O.FOptionsIntJapanMap->KenkyoBlend()); },
         0.25f},
        {"LabelOnIntMap.FontSize", [](TOptions& O) { return TValue(O.FOptionsLabelOnIntMap->FontSize()); },
         14.0f},
        {"LabelOnIntMap.Pref17", [](TOptions& O) { return TValue(O.FOptionsLabelOnIntMap->CityEnabled(17)); },
         false},
        {"LabelOnTsunamiMap.FontSize",
         [](TOptions& O) { return TValue(O.FOptionsLabelOnTsunamiMap->FontSize()); }, 20.0f},
        {"LabelOnTsunamiMap.Pref17",
         [](TOptions& O) { return TValue(O.FOptionsLabelOnTsunamiMap->CityEnabled(17)); }, true},
        {"LabelOnTsunamiMap.Pref46",
         [](TOptions& O) { return TValue(O.FOptionsLabelOnTsunamiMap->Pref46()); }, true},
        {"WorldMap.IsLandMono", [](TOptions& O) { return TValue(O.FOptionsWorldMap->IsLandMono()); }, false},
        {"WorldMap.LandGradColor2", [](TOptions& O) { return TValue(O.FOptionsWorldMap->LandGradColor2()); },
         TAlphaColor(0xFF002402)},
        {"MapPosEx.MapX", [](TOptions& O) { return TValue(O.FOptionsMapPos->AllJapanMapX()); },
         137.145599365234f},
        {"MapPosEx.NWMapY", [](TOptions& O) { return TValue(O.FOptionsMapPos->WestJapanMapY()); },
         32.7824630737305f},
        {"TimeSlider.Trace64Min", [](TOptions& O) { return TValue(O.FOptionsTimeSlider->Trace64Min()); }, 8},
        {"TimeSlider.kishouChou", [](TOptions& O) { return TValue(O.FOptionsTimeSlider->kishouChou()); },
         TAlphaColor(0xFFFF8132)},
        {"TimeSlider.ViertualEEWSpan",
         [](TOptions& O) { return TValue(O.FOptionsTimeSlider->ViertualEEWSpan()); }, 240},
        {"EqHist.HinetEnabled", [](TOptions& O) { return TValue(O.FOptionsEqHistory->HinetEnabled()); },
         true},
        {"EqHist.AquaAccessIntervalShort",
         [](TOptions& O) { return TValue(O.FOptionsEqHistory->AquaAccessIntervalShort()); }, 15000},
        {"EqHist.GroupDistance", [](TOptions& O) { return TValue(O.FOptionsEqHistory->GroupDistance()); },
         80},
        {"Video.MaxHistory", [](TOptions& O) { return TValue(O.FOptionsVideo->MaxHistory()); }, 16},
        {"Video.InitVolumeInEEW2", [](TOptions& O) { return TValue(O.FOptionsVideo->InitVolumeInEEW2()); },
         40},
        {"Video.WniLiveTitle", [](TOptions& O) { return TValue(O.FOptionsVideo->WniTitle()); },
         QStringLiteral("ウェザーニュースLiVE")},
        {"Video.WniChannelID", [](TOptions& O) { return TValue(O.FOptionsVideo->WniChannelID()); },
         QStringLiteral("UCNsidkYpIAQ4QaufptQBPHQ")},
        {"Video.ApiKey", [](TOptions& O) { return TValue(O.FOptionsVideo->ApiKey()); }, QString()},
        {"Twitter.ConsumerKey", [](TOptions& O) { return TValue(O.FOptionsTwitter->ConsumerKey()); },
         QString()},
        {"Twitter.EEWMagnitudeValue",
         [](TOptions& O) { return TValue(O.FOptionsTwitter->EEWMagnitudeValue()); }, 3.0f},
        {"Twitter.MaxChar", [](TOptions& O) { return TValue(O.FOptionsTwitter->MaxChar()); }, 280},
        {"Twitter.URLCount", [](TOptions& O) { return TValue(O.FOptionsTwitter->URLCount()); }, 23},
        {"Twitter.EEWEstOrMaxShindo",
         [](TOptions& O) { return TValue(O.FOptionsTwitter->EEWEstOrMaxShindo()); }, 0},
        {"Twitter.EEEAbsMagnitude", [](TOptions& O) { return TValue(O.FOptionsTwitter->EEEAbsMagnitude()); },
         5.0f},
    };
    // A single store serves every case, so a getter that changed a value would affect later cases.
    TOptions options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TValue actual = c.Get(options);
        // Comparing the variant index first makes a getter that returns another type, say int for
        // float, fail here rather than in std::get.
        ASSERT_EQ(actual.index(), c.Expected.index());
        // Floats use EXPECT_FLOAT_EQ, which allows a few units in the last place. Strings go
        // through std::string so that a failure prints readable text. Ints, bools and colours use
        // the variant's ==.
        if (const float* f = std::get_if<float>(&actual))
            EXPECT_FLOAT_EQ(*f, std::get<float>(c.Expected));
        else if (const QString* s = std::get_if<QString>(&actual))
            EXPECT_EQ(s->toStdString(), std::get<QString>(c.Expected).toStdString());
        else
            EXPECT_TRUE(actual == c.Expected);
    }
    // Point joins Longitude as X and Latitude as Y.
    const TPointF home = options.FOptionsLocation->Point();
    EXPECT_FLOAT_EQ(home.X, 139.6928f);
    EXPECT_FLOAT_EQ(home.Y, 35.6896f);
    // Paths keep "$(AppDir)" only in the file; in memory they are inside AppDir.
    EXPECT_EQ(options.FOptionsKyoshinAdvanced->AudioFile(),
              AppDir + QStringLiteral("/Sound/Effects/Beep3.mp3"));
}

// A store created over an empty folder and written must produce exactly the sections and keys
// predicted from OptionItemStrings. A second store must then write the same bytes back.
TEST_F(OptionsTest, FreshStoreWritesEveryCatalogueDefaultAndReadsItBack) {
    {
        TOptions options;
        // Inside its own scope, so the store is freed before the file is read.
        options.WriteAll();
    }
    // The whole file is kept so the rewrite below can be compared byte for byte.
    const QByteArray first = ReadIni();
    ASSERT_FALSE(first.isEmpty());
    const TIniLines file = ParseIniText(first);

    // Expected layout from the item strings alone: sections in order of first appearance while the
    // lists are written in creation order, keys in list order, headers absent.
    TIniLines expected;
    // Item strings are walked in catalogue order, and a section takes its place the first time any
    // item names it. This is why KyoshinBasic's LPDisableNoiseReduction lands in KyoshinAccess,
    // which comes before KyoshinBasic.
    for (const char* itemString : OptionItemStrings()) {
        const QStringList f = SplitFields(QString::fromUtf8(itemString));
        ASSERT_EQ(f.size(), 7) << itemString;
        // A header must have an empty key and writes no line.
        if (f[2] == u"itHeader") {
            EXPECT_TRUE(f[1].isEmpty()) << itemString;
            continue;
        }
        auto section =
            std::find_if(expected.begin(), expected.end(), [&](const auto& s) { return s.first == f[0]; });
        // Inserting at end returns the new element, so section points at the right place either
        // way.
        if (section == expected.end()) section = expected.insert(expected.end(), {f[0], {}});
        section->second.push_back({f[1], ExpectedIniText(f)});
    }
    // Comparing the section count first means the indexed loop below cannot run past the parsed
    // file.
    ASSERT_EQ(file.size(), expected.size());
    int keys = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(file[i].first, expected[i].first);
        // ASSERT here stops the key loop from indexing past a section that has too few lines.
        ASSERT_EQ(file[i].second.size(), expected[i].second.size());
        for (size_t k = 0; k < expected[i].second.size(); ++k) {
            EXPECT_EQ(file[i].second[k].first.toStdString(), expected[i].second[k].first.toStdString());
            EXPECT_EQ(file[i].second[k].second.toStdString(), expected[i].second[k].second.toStdString());
        }
        keys += static_cast<int>(file[i].second.size());
    }
    // 26 sections for the 26 lists: the KyoshinBasic item stored in KyoshinAccess joins that
    // section instead of adding one.
    EXPECT_EQ(file.size(), 26u);

    // A few lines exactly as the settings file must show them.
    std::map<QString, std::map<QString, QString>> lookup;
    // Flattened for lookup by name; the order was already checked above.
    for (const auto& [section, entries] : file)
        for (const auto& [key, value] : entries)
            lookup[section][key] = value;
    const struct {
        const char* Section;
        const char* Key;
        const char* Text;
    } lines[] = {
        {"NonUI", "AudioVolume", "0.7"},
        {"NonUI", "StartSoundFile", "$(AppDir)/Sound/Effects/Beep0.mp3"},
        {"NonUI", "LastWindowState", "1"},
        {"Ctrls", "ScaleBlack", "$FF303030"},
        {"UserLocation", "Longitude", "139.6928"},
        {"UserLocation", "AmpFactor", "1.44"},
        {"EEW", "PWaveVisible", "1"},
        {"EEW", "SNLogFile", ""},
        {"EEWPanel", "TrainingBackColor", "$D0808080"},
        {"MonitorPref", "Pref10", "0.70"},
        {"Notifications", "Value2", "4.0"},
        {"Notifications", "Volume0", "0.80"},
        {"KyoshinAccess", "LPDisableNoiseReduction", "1"},
        {"KyoshinBasic", "IndexFontSize", "14.0"},
        {"MapPosEx", "MapX", "137.14559937"},
        {"LabelOnTsunamiMap", "Pref39", "1"},
        {"Twitter", "EEEAbsMagnitude", "5.0"},
    };
    // These lines show each item's formatting: MapX has eight decimals and Longitude four, Value2
    // one and Volume0 two, each taken from its range field. Paths keep the macro, and colours keep
    // the $ form.
    for (const auto& l : lines) {
        SCOPED_TRACE(std::string(l.Section) + "." + l.Key);
        const auto& section = lookup[QString::fromUtf8(l.Section)];
        const auto it = section.find(QString::fromUtf8(l.Key));
        ASSERT_NE(it, section.end());
        EXPECT_EQ(it->second.toStdString(), l.Text);
    }
    // The key stored under KyoshinAccess must not also appear under KyoshinBasic.
    EXPECT_EQ(lookup[QStringLiteral("KyoshinBasic")].count(QStringLiteral("LPDisableNoiseReduction")), 0u);

    // A second store reads the file back unchanged.
    {
        // A second store reads this file back. The float MapX must return at full precision, and
        // the notification list text must equal its default.
        TOptions options;
        EXPECT_FLOAT_EQ(options.FOptionsMapPos->AllJapanMapX(), 137.145599365234f);
        EXPECT_EQ(options.FOptionsNotification->List(3), options.FOptionsNotification->DefaultList(3));
        options.WriteAll();
        // Writing what was just read must reproduce the first file byte for byte, and freeing the
        // store afterwards must not change it either.
        EXPECT_EQ(ReadIni(), first);
    }
    EXPECT_EQ(ReadIni(), first);
}

TEST_F(OptionsTest, ValuesSurviveAStoreAndBadFileValuesFallBackToDefaults) {
    // This file uses LF line ends, unlike the CRLF the store writes, to show both are read.
    WriteIniText("[NetAccess]\n"
                 "TimeOut=40000\n"        // above 30000
                 "KyoshinTimeOut=0\n"     // on the minimum: kept
                 "ConnectTimeout=60000\n" // on the maximum: kept
                 "NTPPort=abc\n"
                 "[UserLocation]\n"
                 "Longitude=200\n"
                 "Latitude=36.5\n"
                 "[KyoshinBasic]\n"
                 "NoBlueSpot=-2\n"
                 "[Notifications]\n"
                 "Value2=9.5\n"
                 "Volume1=0.25\n"
                 "[Ctrls]\n"
                 "ScaleBlack=$XYZ\n"
                 "ScaleWhite=$80112233\n"
                 "[MonitorPref]\n"
                 "Pref05=0.45\n"
                 "Pref06=0.95\n");
    TOptions options;
    EXPECT_EQ(options.FOptionsNetAccess->TimeOut(), 20000);
    EXPECT_EQ(options.FOptionsNetAccess->KyoshinTimeOut(), 0);
    EXPECT_EQ(options.FOptionsNetAccess->ConnectTimeout(), 60000);
    EXPECT_EQ(options.FOptionsNetAccess->NTPPort(), 123);
    EXPECT_FLOAT_EQ(options.FOptionsLocation->Longitude(), 139.6928f);
    EXPECT_FLOAT_EQ(options.FOptionsLocation->Latitude(), 36.5f);
    EXPECT_EQ(options.FOptionsKyoshinBasic->NoBlueSpot(), 8);
    EXPECT_FLOAT_EQ(options.FOptionsNotification->Threshold(2), 4.0f);
    EXPECT_FLOAT_EQ(options.FOptionsNotification->Volume(1), 0.25f);
    // ScaleBlack returns to the catalogue colour, while ScaleWhite keeps the alpha 80 that was
    // written, so all eight digits are read.
    EXPECT_EQ(options.FOptionsCtrls->ScaleBlack(), 0xFF303030u);
    EXPECT_EQ(options.FOptionsCtrls->ScaleWhite(), 0x80112233u);
    EXPECT_FLOAT_EQ(options.FOptionsMonitorPref->Sensitivity(5), 0.5f);
    EXPECT_FLOAT_EQ(options.FOptionsMonitorPref->Sensitivity(6), 0.95f);
}

// The monitor's images and EEW answers come over https unless KyoshinSSL is switched off: the switch
// decides the scheme of both monitor addresses, whatever scheme the address was written with.
TEST_F(OptionsTest, KyoshinSSLChoosesTheSchemeOfTheMonitorAddresses) {
    TOptions options;
    TOptionsKyoshinAccess& access = *options.FOptionsKyoshinAccess;
    EXPECT_EQ(access.MonitorBaseURL(), QStringLiteral("https://www.kmoni.bosai.go.jp/"));
    // With KyoshinSSL on by default, both monitor addresses start out with https.
    EXPECT_TRUE(access.MonitorLPImageFile().startsWith(QStringLiteral("https://www.lmoni.bosai.go.jp/")));
    const struct {
        const char* Written;
        bool SSL;
        const char* Used;
    } cases[] = {
        {"http://127.0.0.1:8080/", true, "https://127.0.0.1:8080/"},
        {"HTTPS://example.jp/kmoni/", false, "http://example.jp/kmoni/"},
        {"http://example.jp/", false, "http://example.jp/"},
        {"https://example.jp/", true, "https://example.jp/"},
        {"example.jp/", true, "example.jp/"}, // no scheme: nothing to choose
    };
    // SSL on turns http into https and SSL off turns https into http, whatever the letter case of
    // the scheme. An address with no scheme is used as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        access.SetBaseURL(QString::fromUtf8(c.Written));
        // The LP image address goes through the same rule as the base address.
        access.SetLPImageFile(QString::fromUtf8(c.Written) + QStringLiteral("lp.gif"));
        access.SetKyoshinSSL(c.SSL);
        // Set in the order base, image, switch; the Monitor getters are read only afterwards.
        EXPECT_EQ(access.MonitorBaseURL(), QString::fromUtf8(c.Used));
        EXPECT_EQ(access.MonitorLPImageFile(), QString::fromUtf8(c.Used) + QStringLiteral("lp.gif"));
    }
}

// Values set without WriteAll still reach the file when the store is freed, and a new store reads
// them back with the defaults untouched.
TEST_F(OptionsTest, SettersReachTheFileAndTheNextStore) {
    {
        TOptions options;
        options.FOptionsNonUI->SetLastWindowState(false);
        options.FOptionsNonUI->SetMainFormLeft(-350);
        options.FOptionsLocation->SetPoint({135.5f, 34.7f});
        options.FOptionsLocation->SetCity(QStringLiteral("大阪市北区"));
        options.FOptionsEEW->SetPWaveColor(0x8012ABCDu);
        options.FOptionsMonitorPref->SetSensitivity(50, 0.85f);
        options.FOptionsLabelOnMap->SetCityEnabled(2, true);
        options.FOptionsNotification->SetPopup(5, true);
    } // freed without WriteAll: the lists still write themselves and the file is saved
    const TIniLines file = ParseIniText(ReadIni());
    // Flattened to Section.Key so each value can be looked up by one name.
    std::map<QString, QString> flat;
    for (const auto& [section, entries] : file)
        for (const auto& [key, value] : entries)
            flat[section + u'.' + key] = value;
    EXPECT_EQ(flat[QStringLiteral("NonUI.LastWindowState")], QStringLiteral("0"));
    EXPECT_EQ(flat[QStringLiteral("EEW.PWaveColor")], QStringLiteral("$8012ABCD"));
    EXPECT_EQ(flat[QStringLiteral("MonitorPref.Pref50")], QStringLiteral("0.85"));
    // Longitude has no decimals part in its range, so 135.5 is written with four decimals.
    EXPECT_EQ(flat[QStringLiteral("UserLocation.Longitude")], QStringLiteral("135.5000"));

    TOptions options;
    EXPECT_FALSE(options.FOptionsNonUI->LastWindowState());
    EXPECT_TRUE(options.FOptionsNonUI->DefaultLastWindowState());
    EXPECT_EQ(options.FOptionsNonUI->MainFormLeft(), -350);
    EXPECT_FLOAT_EQ(options.FOptionsLocation->Point().X, 135.5f);
    EXPECT_FLOAT_EQ(options.FOptionsLocation->Point().Y, 34.7f);
    EXPECT_EQ(options.FOptionsLocation->City(), QStringLiteral("大阪市北区"));
    EXPECT_EQ(options.FOptionsEEW->PWaveColor(), 0x8012ABCDu);
    EXPECT_FLOAT_EQ(options.FOptionsMonitorPref->Sensitivity(50), 0.85f);
    EXPECT_TRUE(options.FOptionsLabelOnMap->CityEnabled(2));
    // Each map's city switches are kept apart: enabling city 2 on one map leaves the other map's
    // city 2 off.
    EXPECT_FALSE(options.FOptionsLabelOnIntMap->CityEnabled(2));
    EXPECT_TRUE(options.FOptionsNotification->Popup(5));
}

// ClearAll resets every value to its default and rewrites the file, dropping sections and keys
// that no list owns. The result must equal the file that a fresh store writes into an empty
// folder.
TEST_F(OptionsTest, ClearAllPutsEveryOptionBackToItsDefaultOnDisk) {
    WriteIniText("[Old]\nLeftOver=1\n[NonUI]\nIsDebug=1\n");
    TOptions options;
    // FDebug follows NonUI.IsDebug as read when the store is built.
    EXPECT_TRUE(options.FDebug);
    EXPECT_TRUE(options.FOptionsNonUI->IsDebug());
    options.FOptionsNetAccess->SetUserAgent(QStringLiteral("test"));
    options.FOptionsTwitter->SetAccessToken(QStringLiteral("secret"));
    options.FOptionsNotification->SetThreshold(0, 2.5f);
    options.WriteAll();

    // Runs after WriteAll, so the file already holds the changed values that ClearAll must
    // replace.
    options.ClearAll();
    EXPECT_FALSE(options.FOptionsNonUI->IsDebug());
    EXPECT_EQ(options.FOptionsNetAccess->UserAgent(), QStringLiteral("Tolvo (Windows; v1.0)"));
    EXPECT_TRUE(options.FOptionsTwitter->AccessToken().isEmpty());
    EXPECT_FLOAT_EQ(options.FOptionsNotification->Threshold(0), 0.0f);
    // Read straight after ClearAll, with no further write, so the file on disk has already been
    // rewritten.
    const QByteArray cleared = ReadIni();
    EXPECT_FALSE(cleared.contains("LeftOver"));
    EXPECT_FALSE(cleared.contains("[Old]"));
    EXPECT_TRUE(cleared.contains("IsDebug=0"));
    EXPECT_TRUE(cleared.contains("UserAgent=Tolvo (Windows; v1.0)"));

    // The same file a fresh store writes into an empty folder.
    QFile::remove(IniPath());
    {
        TOptions fresh;
        fresh.WriteAll();
    }
    // Byte equality also covers section order, key order and line ends.
    EXPECT_EQ(ReadIni(), cleared);
}

// The hint of each city from 1 to CityCount carries its label and position. Indexes outside that
// range read as off, empty and at the origin, and setting them does nothing.
TEST_F(OptionsTest, CityPositionsComeFromTheLabelHints) {
    TOptions options;
    TOptionsCityLabelList* lists[] = {options.FOptionsLabelOnMap.get(), options.FOptionsLabelOnIntMap.get(),
                                      options.FOptionsLabelOnTsunamiMap.get()};
    for (TOptionsCityLabelList* list : lists) {
        SCOPED_TRACE(list->OptionsClassName().toStdString());
        const struct {
            int City;
            const char* Label;
            float Longitude;
            float Latitude;
        } cities[] = {
            {1, "札幌", 141.3543f, 43.0620f},
            {13, "東京", 139.6916f, 35.6895f},
            {47, "那覇", 127.6809f, 26.2124f},
        };
        for (const auto& c : cities) {
            SCOPED_TRACE(c.City);
            // All three label lists must agree on label and position for the same city.
            EXPECT_EQ(list->CityLabel(c.City), QString::fromUtf8(c.Label));
            EXPECT_FLOAT_EQ(list->CityPos(c.City).X, c.Longitude);
            EXPECT_FLOAT_EQ(list->CityPos(c.City).Y, c.Latitude);
        }
        for (int outside : {0, 48, -1}) {
            SCOPED_TRACE(outside);
            EXPECT_FALSE(list->CityEnabled(outside));
            EXPECT_TRUE(list->CityLabel(outside).isEmpty());
            EXPECT_EQ(list->CityPos(outside), TPointF{});
            list->SetCityEnabled(outside, true); // ignored
        }
        // After the ignored sets, city 1 is still on and city 2 still off.
        EXPECT_TRUE(list->CityEnabled(1));
        EXPECT_FALSE(list->CityEnabled(2));
    }
    // Every city of every list has a position inside Japan.
    for (TOptionsCityLabelList* list : lists)
        for (int i = 1; i <= TOptionsCityLabelList::CityCount; ++i) {
            const TPointF pos = list->CityPos(i);
            // A coarse box of longitude 122 to 146 and latitude 24 to 46. It is enough to catch
            // swapped coordinates: 35 as X falls outside.
            EXPECT_TRUE(pos.X > 122 && pos.X < 146 && pos.Y > 24 && pos.Y < 46) << i;
        }
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());

    // ParseCityPosHint takes the text between the full-width brackets and reads the part before
    // the underscore into Y and the part after it into X. A part that is not a number becomes 0.
    // Without both brackets and an underscore it returns false and resets pos to 0,0.
    const struct {
        const char* Hint;
        bool Ok;
        TPointF Pos;
    } hints[] = {
        {"東京（東京都）［35.6895_139.6916］の表示を指定します", true, {139.6916f, 35.6895f}},
        {"［abc_135.5］", true, {135.5f, 0}},
        {"［35.0_］", true, {0, 35.0f}},
        {"35.0_135.0", false, {}},
        {"［35.0 135.0］", false, {}},
        {"［35.0_135.0", false, {}},
        {"", false, {}},
    };
    for (const auto& h : hints) {
        SCOPED_TRACE(h.Hint);
        // Starts at 1,1 so that a parser which leaves pos alone on failure is caught.
        TPointF pos{1, 1};
        EXPECT_EQ(ParseCityPosHint(QString::fromUtf8(h.Hint), pos), h.Ok);
        EXPECT_FLOAT_EQ(pos.X, h.Pos.X);
        EXPECT_FLOAT_EQ(pos.Y, h.Pos.Y);
    }
}

// Only slots 0 to 5 exist. Any other slot reads as empty, zero or false and is ignored on set, and
// no log entry is made, unlike list index errors.
TEST_F(OptionsTest, NotificationSlotsOutsideZeroToFiveReadEmptyAndWriteNothing) {
    TOptions options;
    TOptionsNotification& n = *options.FOptionsNotification;
    for (int slot : {-1, 6, 100}) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(n.List(slot).isEmpty());
        EXPECT_EQ(n.Threshold(slot), 0.0f);
        EXPECT_EQ(n.Volume(slot), 0.0f);
        EXPECT_FALSE(n.Popup(slot));
        EXPECT_FALSE(n.Audio(slot));
        EXPECT_FALSE(n.Youtube(slot));
        EXPECT_EQ(n.DefaultThreshold(slot), 0.0f);
        n.SetList(slot, QStringLiteral("x"));
        n.SetThreshold(slot, 3);
        n.SetVolume(slot, 0.5f);
        n.SetPopup(slot, true);
        n.SetAudio(slot, true);
        n.SetYoutube(slot, true);
    }
    // Per-slot defaults; the three switches below are on for slots 0 to 4 only.
    const float thresholds[] = {0.0f, 0.0f, 4.0f, 4.5f, 5.5f, 0.0f};
    const float volumes[] = {0.80f, 0.80f, 0.75f, 0.75f, 0.70f, 0.70f};
    for (int i = 0; i < TOptionsNotification::SlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(n.Threshold(i), thresholds[i]);
        EXPECT_FLOAT_EQ(n.Volume(i), volumes[i]);
        EXPECT_EQ(n.Popup(i), i < 5);
        EXPECT_EQ(n.Audio(i), i < 5);
        EXPECT_EQ(n.Youtube(i), i < 5);
        EXPECT_EQ(n.List(i), n.DefaultList(i));
        // The list texts keep literal backslash-n separators. Slots 0 and 1 share one first entry
        // and slots 2 to 5 another.
        EXPECT_TRUE(n.List(i).startsWith(i < 2 ? QStringLiteral("警報音\\n") : QStringLiteral("通知音\\n")));
    }
    // MonitorPref likewise returns 0 for a negative index without logging.
    EXPECT_EQ(options.FOptionsMonitorPref->Sensitivity(-1), 0.0f);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

// The access token and app name reach the file only in scrambled form. GetString on the raw item
// also returns the scrambled text, while the typed getter returns plain text.
TEST_F(OptionsTest, TwitterTextsAreScrambledInTheFile) {
    const QString token = QStringLiteral("1234567890-AbCdEfGhIjKlMnOp");
    const QString app = QStringLiteral("Tolvo投稿");
    {
        TOptions options;
        options.FOptionsTwitter->SetAccessToken(token);
        options.FOptionsTwitter->SetAppName(app);
        EXPECT_EQ(options.FOptionsTwitter->AccessToken(), token);
        EXPECT_EQ(options.FOptionsTwitter->GetString(3), Encrypt(token));
        EXPECT_TRUE(options.FOptionsTwitter->ConsumerKey().isEmpty());
        options.WriteAll();
    }
    // Read after the store is freed, so the file holds what that store wrote.
    const QByteArray file = ReadIni();
    EXPECT_FALSE(file.contains(token.toUtf8()));
    EXPECT_FALSE(file.contains(app.toUtf8()));
    EXPECT_TRUE(file.contains("AccessToken=" + Encrypt(token).toUtf8()));
    // Either line end is accepted; an empty ConsumerKey is written as an empty value.
    EXPECT_TRUE(file.contains("ConsumerKey=\r\n") || file.contains("ConsumerKey=\n"));

    TOptions options;
    EXPECT_EQ(options.FOptionsTwitter->AccessToken(), token);
    EXPECT_EQ(options.FOptionsTwitter->AppName(), app);
    // The default token is empty, so only the set value was scrambled.
    EXPECT_TRUE(options.FOptionsTwitter->DefaultAccessToken().isEmpty());
}

// The global Options pointer starts null, and deleting the store sets it back to null.
TEST_F(OptionsTest, GlobalStoreIsClearedWhenFreed) {
    ASSERT_EQ(Options, nullptr);
    Options = new TOptions();
    // Built over an empty folder, so debug mode is off and Wakeup has its default of true.
    EXPECT_FALSE(Options->FDebug);
    EXPECT_TRUE(Options->FOptionsEEW->Wakeup());
    delete Options;
    EXPECT_EQ(Options, nullptr);
}

} // namespace
