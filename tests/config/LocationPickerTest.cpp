/*
 * Checks the location lookup helpers, the simulated GSI service and the location page of the
 * options form, all without a browser. MeshInfoURL, ParseMeshInfo and CleanAddressAnswer are pure
 * functions, so they are tested against tables of inputs and expected outputs. The fixture builds
 * a TOptionsForm on the location page and gives its picker a script runner that records each
 * script and keeps the answer callback. The test can then play the page's reply by calling that
 * callback. The last test also starts a local TSimServer and points the location services at it,
 * so GetInfo can fill the grid and BasicApply can store it.
 */
#include "config/LocationLookup.h"
#include "config/Options.h"
#include "config/forms/LocationPicker.h"
#include "config/forms/OptionsForm.h"
#include "support/TestEnv.h"

#include "SimGsi.h"
#include "SimServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The cases mark the mesh's edges. Latitudes 20 to 46 and longitudes 122 to 154 give a URL, while
// 19.9, 46.1, 121.9 and 154.1 just outside them give none. Versions 1 to 3 are accepted, and 0 and
// 4 are not.
TEST(LocationLookupTest, MeshQueryOnlyInsideJapanAndForKnownVersions) {
    const QString site = QStringLiteral("http://127.0.0.1:1/");
    struct TCase {
        double Lat, Lon;
        int Version;
        const char* URL; // empty: no request
    } cases[] = {
        {35.6938, 139.7035, 3, "http://127.0.0.1:1/map/api/sstrct/V3/meshinfo.gml?position=139.7035,35.6938&epsg=4326"},
        {20, 122, 1, "http://127.0.0.1:1/map/api/sstrct/V1/meshinfo.gml?position=122,20&epsg=4326"},
        {46, 154, 2, "http://127.0.0.1:1/map/api/sstrct/V2/meshinfo.gml?position=154,46&epsg=4326"},
        {19.9, 139.7, 3, ""},
        {46.1, 139.7, 3, ""},
        {35.7, 121.9, 3, ""},
        {35.7, 154.1, 3, ""},
        {35.7, 139.7, 0, ""},
        {35.7, 139.7, 4, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lat << " " << c.Lon << " V" << c.Version);
        // The query puts longitude first: (35.6938, 139.7035) becomes position=139.7035,35.6938,
        // after the version folder V3.
        EXPECT_EQ(MeshInfoURL(site, c.Lat, c.Lon, c.Version), QString::fromLatin1(c.URL));
    }
}

// Only the first ARV counts, so 1.43 wins over 2.00, and spaces around the number are trimmed. A
// missing, reversed, unclosed or nested element, a value that overflows a double (1e999) and an
// HTML error page all give the string "error".
TEST(LocationLookupTest, AmplificationIsTheFirstArvElementWhenItIsANumber) {
    struct TCase {
        const char* Body;
        const char* Value;
    } cases[] = {
        {"<a><jshis:ARV>1.43</jshis:ARV><jshis:ARV>2.00</jshis:ARV></a>", "1.43"},
        {"<jshis:ARV> 0.98 </jshis:ARV>", "0.98"},
        {"<gml:FeatureCollection></gml:FeatureCollection>", "error"},
        {"", "error"},
        {"</jshis:ARV>1.2<jshis:ARV>", "error"},
        {"<jshis:ARV>1.2", "error"},
        {"<jshis:ARV><b>1.2</b></jshis:ARV>", "error"},
        {"<jshis:ARV>1e999</jshis:ARV>", "error"},
        {"<html><body>503 Service Unavailable</body></html>", "error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Body);
        EXPECT_EQ(ParseMeshInfo(QString::fromUtf8(c.Body)), QString::fromUtf8(c.Value));
    }
}

// The leading token up to the first space is dropped, whether it is a postal mark or a
// municipality code, and the country mark 日本、 is removed wherever it stands. Spaces around the
// country mark stay, so "13104 東京都新宿区 日本、" keeps its trailing space. A single token with no space
// leaves nothing.
TEST(LocationLookupTest, AddressAnswerLosesItsCodeAndTheCountry) {
    struct TCase {
        const char* Answer;
        const char* Address;
    } cases[] = {
        {"〒160-0023 日本、東京都新宿区西新宿2丁目", "東京都新宿区西新宿2丁目"},
        {"4101 宮城県仙台市青葉区", "宮城県仙台市青葉区"},
        {"13104 東京都新宿区 日本、", "東京都新宿区 "},
        {"onlyone", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        EXPECT_EQ(CleanAddressAnswer(QString::fromUtf8(c.Answer)), QString::fromUtf8(c.Address));
    }
}

// The stand-in answers in the shapes of the real services, for places of the program's own tables.
TEST(SimGsiTest, AnswersInTheShapesOfTheRealServices) {
    const TSimGsi gsi;
    ASSERT_FALSE(gsi.Places().empty());
    // An address search answers with a JSON array of features whose coordinates are [longitude,
    // latitude].
    const QJsonArray found = QJsonDocument::fromJson(gsi.AddressSearch(QStringLiteral("宮城県仙台市青葉区本町3丁目"))).array();
    ASSERT_EQ(found.size(), 1);
    const QJsonObject feature = found[0].toObject();
    EXPECT_EQ(feature[QStringLiteral("type")].toString(), QStringLiteral("Feature"));
    const QJsonArray point = feature[QStringLiteral("geometry")][QStringLiteral("coordinates")].toArray();
    ASSERT_EQ(point.size(), 2);
    EXPECT_NEAR(point[0].toDouble(), 140.87, 0.05);
    EXPECT_NEAR(point[1].toDouble(), 38.27, 0.05);
    EXPECT_EQ(feature[QStringLiteral("properties")][QStringLiteral("title")].toString(),
              QStringLiteral("宮城県仙台市青葉区本町3丁目"));
    EXPECT_TRUE(QJsonDocument::fromJson(gsi.AddressSearch(QStringLiteral("どこでもない町"))).array().isEmpty());

    // ReverseGeocode takes latitude first, so the point's two coordinates are passed in swapped
    // order.
    const QJsonObject reverse = QJsonDocument::fromJson(gsi.ReverseGeocode(point[1].toDouble(), point[0].toDouble())).object();
    EXPECT_EQ(reverse[QStringLiteral("results")][QStringLiteral("muniCd")].toString(), QStringLiteral("4101"));
    EXPECT_TRUE(QJsonDocument::fromJson(gsi.ReverseGeocode(30.0, 150.0)).object().isEmpty()) << "at sea";
    // The municipality table is script text, with a full-width space between city and ward.
    EXPECT_TRUE(QString::fromUtf8(gsi.MuniTable())
                    .contains(QStringLiteral("GSI.MUNI_ARRAY[\"4101\"] = '4,宮城県,4101,仙台市\u3000青葉区';")));
    const QString mesh = QString::fromUtf8(TSimGsi::MeshInfo(38.2682, 140.8694));
    // A mesh answer parses to the same value AmpFactorAt gives, rounded to two decimals.
    EXPECT_EQ(ParseMeshInfo(mesh), QString::number(TSimGsi::AmpFactorAt(38.2682, 140.8694), 'f', 2));
    const double amp = TSimGsi::AmpFactorAt(38.2682, 140.8694);
    EXPECT_GE(amp, 0.9);
    EXPECT_LE(amp, 2.5);
}

// The picker without a browser: the scripts it runs are recorded and answered by the test.
class LocationPickerTest : public TTolvoTest {
protected:
    // The global Options points at this fixture's TOptions while the form lives.
    void SetUp() override {
        TTolvoTest::SetUp();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        FForm = std::make_unique<TOptionsForm>(*FOptions);
        FForm->Link().Message = [](const QString&) {};
        // Only the first 40 characters of each script are kept, which is enough to tell the calls
        // apart. Only the latest answer callback is held, so each test answers the most recent
        // script.
        FForm->LocationPicker()->UseScriptRunner([this](const QString& Script, TResultProc Answer) {
            FScripts << Script.left(40);
            FAnswer = std::move(Answer);
        });
        FGrid = FForm->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
        ASSERT_TRUE(FGrid);
        ASSERT_TRUE(FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpLocation));
    }
    // The form goes first, then the global pointer is cleared, then the options are freed, so
    // nothing is left pointing at freed options.
    void TearDown() override {
        FForm.reset();
        Options = nullptr;
        FOptions.reset();
        SetLocationServices({});
        TTolvoTest::TearDown();
    }
    // Column 1 holds the values. Rows 0 to 6 are latitude, longitude, area, area code, prefecture,
    // city and amplification, in the order the tests read them.
    QString Cell(int Row) const { return FGrid->item(Row, 1)->text(); }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TOptionsForm> FForm;
    QTableWidget* FGrid = nullptr;
    QStringList FScripts;
    TResultProc FAnswer;
};

// A second load report must not move the map again or add a second offline base map. Loading the
// map alone does not count as a change, so the page stays unlocked.
TEST_F(LocationPickerTest, MapLoadedGoesToTheGridsPlaceOnce) {
    TLocationPicker& picker = *FForm->LocationPicker();
    picker.MapLoaded();
    picker.MapLoaded();
    EXPECT_EQ(FScripts.filter(QStringLiteral("gotoHere(")), QStringList{QStringLiteral("gotoHere(35.6896,139.6928)")});
    EXPECT_EQ(FScripts.filter(QStringLiteral("setOfflineBaseMap(")).size(), 1) << "our own map for offline use";
    EXPECT_FALSE(FForm->TabLocked());
}

TEST_F(LocationPickerTest, MarkerMovesAndAddressAnswersFillThePage) {
    TLocationPicker& picker = *FForm->LocationPicker();
    picker.PosChanged(QStringLiteral("38.2682"), QStringLiteral("140.8694"));
    EXPECT_EQ(Cell(0), QStringLiteral("38.2682"));
    EXPECT_EQ(Cell(1), QStringLiteral("140.8694"));
    EXPECT_TRUE(FForm->TabLocked()) << "a moved marker is a change of the page";
    // A position with an empty latitude is ignored as a whole, so the longitude keeps its value.
    picker.PosChanged(QString(), QStringLiteral("1"));
    EXPECT_EQ(Cell(1), QStringLiteral("140.8694"));

    // The page asks for the address after a move; its answer goes into the address box.
    picker.getAddress();
    ASSERT_EQ(FScripts.last(), QStringLiteral("getAddressAfter()"));
    ASSERT_TRUE(FAnswer);
    // The answer is cleaned as CleanAddressAnswer does: the code 4101 and 日本、 are removed.
    FAnswer(QStringLiteral("4101 日本、宮城県仙台市青葉区"));
    EXPECT_EQ(FForm->AddressBox()->text(), QStringLiteral("宮城県仙台市青葉区"));
    // 住所取得, answered with nothing: the box stays.
    picker.RequestAddress();
    ASSERT_EQ(FScripts.last(), QStringLiteral("codeLatLng()"));
    FAnswer(QString());
    EXPECT_EQ(FForm->AddressBox()->text(), QStringLiteral("宮城県仙台市青葉区"));
    // The search quotes the box's text for the script.
    FForm->AddressBox()->setText(QStringLiteral("東京都\"新宿区\""));
    picker.SearchAddress();
    // The box text is passed as a script string literal, with each double quote escaped by a
    // backslash.
    EXPECT_EQ(FScripts.last(), QStringLiteral("codeAddress(\"東京都\\\"新宿区\\\"\")"));
}

TEST_F(LocationPickerTest, InformationComesFromTheAddressAndJShis) {
    TSimConfig config;
    config.Clock = FClock.get();
    config.Log = [](const QString&) {};
    TSimServer sim(config);
    ASSERT_TRUE(sim.Start());
    SetLocationServices({sim.BaseURL()});
    TLocationPicker& picker = *FForm->LocationPicker();
    // GetInfo refuses while the address box is empty.
    EXPECT_FALSE(picker.GetInfo()) << "no address yet";
    picker.PosChanged(QStringLiteral("38.2682"), QStringLiteral("140.8694"));
    FForm->AddressBox()->setText(QStringLiteral("宮城県仙台市青葉区本町3丁目"));
    ASSERT_TRUE(picker.GetInfo());
    EXPECT_EQ(Cell(2), QStringLiteral("宮城県中部"));
    EXPECT_EQ(Cell(3), QStringLiteral("222"));
    EXPECT_EQ(Cell(4), QStringLiteral("宮城県"));
    EXPECT_EQ(Cell(5), QStringLiteral("仙台市"));
    EXPECT_EQ(Cell(6), QString::number(TSimGsi::AmpFactorAt(38.2682, 140.8694), 'f', 2));
    EXPECT_TRUE(FForm->BasicApply());
    EXPECT_EQ(FOptions->FOptionsLocation->AreaCode(), 222);
    EXPECT_FLOAT_EQ(FOptions->FOptionsLocation->AmpFactor(),
                    static_cast<float>(TSimGsi::AmpFactorAt(38.2682, 140.8694)));

    // Off the mesh (out at sea south of Japan): no request, an empty row that apply refuses.
    picker.PosChanged(QStringLiteral("19.5"), QStringLiteral("140.8694"));
    ASSERT_TRUE(picker.GetInfo());
    EXPECT_EQ(Cell(6), QString());
    EXPECT_FALSE(FForm->BasicApply());
    EXPECT_FLOAT_EQ(FOptions->FOptionsLocation->Latitude(), 38.2682f);
    sim.Stop();
}

} // namespace
