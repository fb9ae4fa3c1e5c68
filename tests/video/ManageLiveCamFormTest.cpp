/*
 * Tests the camera catalogue editor. The fixture copies the site's LiveCamList2.csv into AppDir
 * and loads it into the global LiveCamList; TearDown unloads it and resets the reference data. The
 * first test adds a camera through the prefecture and city boxes, checks the validation prompts,
 * the sort by municipality code, deletion, and a save followed by a reload. The second writes its
 * own five-camera file and runs the full scan with player 3's callbacks replaced, then checks
 * which cameras stay enabled.
 */
#include "VideoTestSupport.h"

#include "video/LiveCamList.h"
#include "video/forms/ManageLiveCamForm.h"

#include "core/AppState.h"
#include "core/ReferenceData.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ManageLiveCamFormTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        QFile::copy(QStringLiteral(TOLVO_SITE_DIR "/LiveCamList2.csv"),
                    AppDir + QStringLiteral("/LiveCamList2.csv"));
        // Loading must come after the copy so that the copied file is the one read.
        PrepareLiveCamList();
    }
    void TearDown() override {
        UnprepareLiveCamList();
        ResetReferenceData();
        TVideoSimTest::TearDown();
    }
};

} // namespace

TEST_F(ManageLiveCamFormTest, CamerasAreAddedCheckedDeletedAndSaved) {
    TManageLiveCamForm form;
    QStringList messages, questions;
    form.ShowMessage = [&](const QString& Text) { messages << Text; };
    // Every question is logged and answered yes, so an add that asks still goes through.
    form.Ask = [&](const QString& Text) {
        questions << Text;
        return true;
    };
    form.show();
    // Column 3 holds the video ID and column 4 the latitude.
    ASSERT_EQ(form.Grid()->rowCount(), 24);
    EXPECT_EQ(form.Grid()->item(0, 3)->text(), QStringLiteral("TolvoCam001"));
    EXPECT_EQ(form.Grid()->item(0, 4)->text(), QStringLiteral("43.0621"));

    // A new camera needs a video ID, and asks before going on without a keyword.
    form.New();
    // Applying straight after New, with no ID, gives a message and adds no row.
    form.Apply();
    EXPECT_EQ(messages, QStringList{QStringLiteral("ビデオIDが指定されていません。")});
    form.PrefBox()->setCurrentText(QStringLiteral("沖縄県"));
    ASSERT_GT(form.CityBox()->count(), 0);
    form.CityBox()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the test emits it to run the form's city
    // handling.
    emit form.CityBox()->activated(0);
    form.VideoIDEdit()->setText(QStringLiteral("TolvoCam099"));
    // Without a keyword the form asks once; the yes answer lets the row count reach 25.
    form.Apply();
    EXPECT_EQ(questions, QStringList{QStringLiteral("キーワードが指定されていません。続行しますか？")});
    ASSERT_EQ(form.Grid()->rowCount(), 25);
    // The catalogue stays sorted by municipality code, the new camera among them with its city's code.
    for (std::size_t i = 1; i < LiveCamList->size(); ++i)
        EXPECT_LE((*LiveCamList)[i - 1]->Code, (*LiveCamList)[i]->Code);
    const auto added = std::find_if(LiveCamList->begin(), LiveCamList->end(), [](const PLiveCamRec& C) {
        return C->VideoID == QStringLiteral("TolvoCam099");
    });
    ASSERT_NE(added, LiveCamList->end());
    EXPECT_GT((*added)->Code, 0);
    // A latitude between 24 and 28 shows that the coordinates came from the chosen city.
    EXPECT_GT((*added)->LonLat.Y, 24.0f);
    EXPECT_LT((*added)->LonLat.Y, 28.0f);
    // The record's Index is its grid row.
    EXPECT_EQ(form.Grid()->item((*added)->Index, 3)->text(), QStringLiteral("TolvoCam099"));
    EXPECT_TRUE(form.CanSave());

    form.Grid()->setCurrentCell(0, 0);
    // Deleting row 0 removes the first camera, so TolvoCam002 moves up to the top.
    form.Delete();
    EXPECT_EQ(form.Grid()->rowCount(), 24);
    EXPECT_EQ(form.Grid()->item(0, 3)->text(), QStringLiteral("TolvoCam002"));

    form.Save();
    // Unloading and reloading shows the save reached the file.
    UnprepareLiveCamList();
    PrepareLiveCamList();
    ASSERT_TRUE(LiveCamList);
    EXPECT_EQ(LiveCamList->size(), 24u);
    const auto saved = std::find_if(LiveCamList->begin(), LiveCamList->end(), [](const PLiveCamRec& C) {
        return C->VideoID == QStringLiteral("TolvoCam099");
    });
    ASSERT_NE(saved, LiveCamList->end());
    EXPECT_EQ((*saved)->Pref, QStringLiteral("沖縄県"));
}

// The full scan against the simulated video site, with player 3 stood in for: a camera stays enabled
// only when its video plays within nine checks; disabled cameras are not tried.
TEST_F(ManageLiveCamFormTest, TheFullScanKeepsOnlyCamerasThatPlay) {
    // The simulator is needed to resolve the channel ID in the last row.
    StartSim(false);
    UnprepareLiveCamList();
    QFile file(AppDir + QStringLiteral("/LiveCamList2.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Five rows: an enabled camera that plays, a disabled one, an unknown video, one that never
    // starts, and a channel ID that resolves to SimCh2Live1.
    file.write("Enabled,Code,Prefecture,City,VideoID,Latitude,Longitude,KeyWord,1683657468\n"
               "1,1100,北海道,札幌市,TolvoCam001,43.0621,141.3544,\n"
               "0,1200,北海道,函館市,TolvoCam002,41.7687,140.7288,\n"
               "1,1300,北海道,小樽市,NoSuchVide0,43.1907,140.9947,\n"
               "1,1400,北海道,旭川市,TolvoCam003,43.7706,142.3650,\n"
               "1,1500,北海道,室蘭市,UCTolvoSimulatedChannel2,42.3152,140.9738,\n");
    file.close();
    PrepareLiveCamList();
    ASSERT_TRUE(LiveCamList);
    ASSERT_EQ(LiveCamList->size(), 5u);

    TManageLiveCamForm form;
    // A 10 ms check interval keeps the nine checks per camera short.
    form.ScanCheckMs = 10;
    QStringList played;
    QString current;
    int checks = 0, stops = 0;
    // Each play records its ID and resets the check counter that IsPlaying3 uses.
    form.OnPlay3 = [&](const QString& ID, const QString&, int) {
        played << ID;
        current = ID;
        checks = 0;
        return true;
    };
    // TolvoCam003 never starts; the others start at the second check.
    form.IsPlaying3 = [&] { return current != QStringLiteral("TolvoCam003") && ++checks >= 2; };
    form.OnStop3 = [&] {
        ++stops;
        current.clear();
    };
    form.show();
    form.FullScan();
    // FullScan returns at once; Scanning stays true until the last camera is done, and the wait
    // allows up to 20 s.
    EXPECT_TRUE(form.Scanning());
    ASSERT_TRUE(WaitFor([&] { return !form.Scanning(); }, 20000));
    // The disabled camera is never tried, and the unknown video never reaches the player, so only
    // three IDs are played.
    EXPECT_EQ(played, (QStringList{QStringLiteral("TolvoCam001"), QStringLiteral("TolvoCam003"),
                                   QStringLiteral("SimCh2Live1")}));
    std::vector<bool> enabled;
    for (const PLiveCamRec& cam : *LiveCamList)
        enabled.push_back(cam->Enabled);
    // Row by row: plays, disabled, unknown, never starts, channel live plays.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(form.Grid()->item(3, 0)->text(), QStringLiteral("false"));
    EXPECT_EQ(form.Grid()->item(4, 0)->text(), QStringLiteral("true"));
    EXPECT_TRUE(form.CanSave());
    // At least one stop is expected for each of the three played videos.
    EXPECT_GE(stops, 3);
}
