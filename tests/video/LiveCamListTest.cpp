/*
 * Tests the live camera catalogue: loading, sorting and saving the shipped CSV, rejecting short
 * files, replacing the local copy with the home site's when its stamp is newer, doing that from a
 * worker thread, and ordering enabled cameras by distance from an epicentre. The catalogue is
 * process-wide state held in LiveCamList and LiveCamListVersion, so the fixture clears it after
 * each test. The catalogue file lives in the test's AppDir.
 */
#include "VideoTestSupport.h"

#include "video/LiveCamList.h"

#include "core/AppState.h"
#include "core/Folders.h"
#include "core/Geodesy.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString ReadFile(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteFile(const QString& Path, const QByteArray& Data) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A failed ASSERT returns only from this helper, and the caller goes on.
    file.write(Data);
}

class LiveCamListTest : public TVideoSimTest {
protected:
    void TearDown() override {
        // Clears the global list and stamp so the next test starts without a catalogue.
        UnprepareLiveCamList();
        LiveCamListVersion = 0;
        TVideoSimTest::TearDown();
    }
    QString CatalogueFile() const { return AppDir + QStringLiteral("/LiveCamList2.csv"); }
};

} // namespace

TEST_F(LiveCamListTest, TheShippedCatalogueLoadsSortedAndSurvivesSaving) {
    const QByteArray shipped = ResourceData(QStringLiteral("LiveCamList"));
    ASSERT_FALSE(shipped.isEmpty());
    WriteFile(CatalogueFile(), shipped);
    PrepareLiveCamList();
    ASSERT_TRUE(LiveCamList);
    EXPECT_EQ(LiveCamList->size(), 116u);
    for (std::size_t i = 0; i < LiveCamList->size(); ++i) {
        SCOPED_TRACE(i);
        // Each entry's Index is its position after sorting by Code.
        EXPECT_EQ((*LiveCamList)[i]->Index, static_cast<int>(i));
        if (i > 0) EXPECT_LE((*LiveCamList)[i - 1]->Code, (*LiveCamList)[i]->Code);
        const QString id = (*LiveCamList)[i]->VideoID;
        EXPECT_TRUE(id.size() == 11 || (id.size() == 24 && id.startsWith(QStringLiteral("UC"))))
            << qPrintable(id);
    }
    const TDateTime version = LiveCamListVersion;
    EXPECT_GT(version, 0);

    // A keyword with commas is kept as "%comma%" and read back whole.
    (*LiveCamList)[0]->Key = QStringLiteral("ライブ,定点,夜");
    (*LiveCamList)[1]->Enabled = false;
    // A copy of entry 0 taken before saving, for comparison after reloading.
    const TLiveCamRec first = {0,
                               (*LiveCamList)[0]->Code,
                               true,
                               (*LiveCamList)[0]->Pref,
                               (*LiveCamList)[0]->City,
                               (*LiveCamList)[0]->VideoID,
                               (*LiveCamList)[0]->LonLat,
                               QString(),
                               nullptr};
    SaveLiveCamList();
    EXPECT_TRUE(ReadFile(CatalogueFile()).contains(QStringLiteral("ライブ%comma%定点%comma%夜")));
    UnprepareLiveCamList();
    PrepareLiveCamList();
    ASSERT_TRUE(LiveCamList);
    ASSERT_EQ(LiveCamList->size(), 116u);
    EXPECT_EQ((*LiveCamList)[0]->Key, QStringLiteral("ライブ,定点,夜"));
    EXPECT_FALSE((*LiveCamList)[1]->Enabled);
    EXPECT_EQ((*LiveCamList)[0]->VideoID, first.VideoID);
    // Coordinates are written with four decimals, so they come back within 1e-4.
    EXPECT_NEAR((*LiveCamList)[0]->LonLat.X, first.LonLat.X, 1e-4);
    EXPECT_NEAR((*LiveCamList)[0]->LonLat.Y, first.LonLat.Y, 1e-4);
}

TEST_F(LiveCamListTest, ShortOrBrokenFilesChangeNothing) {
    // A header plus one record is rejected. A header without a stamp still loads, with version 0.
    // A header stamped 86400 gives version 25570, and its three-field line is dropped.
    struct TCase {
        const char* Name;
        QByteArray Text;
        bool Loaded;
        TDateTime Version;
    } cases[] = {
        {"two lines",
         "Enabled,Code,Prefecture,City,VideoID,Latitude,Longitude,KeyWord,1\n1,1,a,b,TolvoCam001,35,139,\n",
         false, 0},
        {"no stamp", "Enabled,Code\n1,1,a,b,TolvoCam001,35,139,\n1,2,a,b,TolvoCam002,35,139,\n", true, 0},
        {"short lines skipped",
         "Enabled,Code,Prefecture,City,VideoID,Latitude,Longitude,KeyWord,86400\n1,1,a\n1,2,a,b,TolvoCam002,,"
         ",k\n",
         true, 25570},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starting at -1 shows that the parser writes the version even when it rejects the file.
        TDateTime version = -1;
        const auto list = ParseLiveCamList(QString::fromUtf8(c.Text), version, false);
        EXPECT_EQ(static_cast<bool>(list), c.Loaded);
        EXPECT_DOUBLE_EQ(version, c.Version);
    }
    TDateTime version = 0;
    const auto list = ParseLiveCamList(QString::fromUtf8(cases[2].Text), version, false);
    ASSERT_EQ(list->size(), 1u);
    // Empty latitude and longitude leave the position at the zero point.
    EXPECT_EQ((*list)[0]->LonLat, TPointF{});
}

TEST_F(LiveCamListTest, TheHomeSitesCatalogueIsInstalledOnlyWhenNewer) {
    StartSim(false);
    // The shipped catalogue is older than the site's.
    WriteFile(CatalogueFile(), ResourceData(QStringLiteral("LiveCamList")));
    PrepareLiveCamList();
    ASSERT_EQ(LiveCamList->size(), 116u);
    // The site's stamp is newer, so its 24-entry list replaces the 116 shipped entries and the
    // file becomes a copy of the site's.
    CheckLiveCamList();
    ASSERT_TRUE(LiveCamList);
    EXPECT_EQ(LiveCamList->size(), 24u);
    EXPECT_EQ(ReadFile(CatalogueFile()), ReadFile(QStringLiteral(TOLVO_SITE_DIR "/LiveCamList2.csv")));

    // The same stamp again: nothing is installed (the local edit stays).
    (*LiveCamList)[0]->Key = QStringLiteral("local");
    // This stamp is not newer, so the list in memory keeps its edit.
    CheckLiveCamList();
    EXPECT_EQ((*LiveCamList)[0]->Key, QStringLiteral("local"));
}

// The running program's update: a worker fetches the site's catalogue at start and installs it on the
// main thread; the installed hook runs there too. Stopping it while it waits for the next round
// returns at once.
TEST_F(LiveCamListTest, TheUpdateThreadInstallsTheNewerCatalogueOnTheMainThread) {
    StartSim(false);
    WriteFile(CatalogueFile(), ResourceData(QStringLiteral("LiveCamList")));
    PrepareLiveCamList();
    ASSERT_EQ(LiveCamList->size(), 116u);
    // Kept only to compare addresses after the install.
    const TLiveCamRec* before = (*LiveCamList)[0].get();
    int installed = 0;
    std::size_t seen = 0;
    {
        // The hook counts installs and records the size of the list it finds.
        TLiveCamListCheck check([&] {
            ++installed;
            seen = LiveCamList ? LiveCamList->size() : 0;
        });
        check.Start();
        ASSERT_TRUE(WaitFor([&] { return check.Rounds() >= 1; }));
        EXPECT_EQ(installed, 1);
        EXPECT_EQ(seen, 24u);
        // The list is replaced with new entries rather than edited in place.
        EXPECT_NE((*LiveCamList)[0].get(), before);
    }
    // Without a home site there is nothing to check and no thread.
    ResetVideoSites();
    TVideoSites sites;
    sites.HomeSite.clear();
    SetVideoSites(sites);
    // Started with no home site, it does no round.
    TLiveCamListCheck idle;
    idle.Start();
    EXPECT_EQ(idle.Rounds(), 0);
}

TEST(CameraOrderTest, NearestEnabledCamerasFirst) {
    // Cameras due north of the epicentre at about 80, 30, 55 km; the 10 km one is disabled.
    const TPointF epicentre{140.0f, 36.0f};
    TLiveCamList list;
    const auto add = [&](float Km, bool Enabled) {
        auto cam = std::make_unique<TLiveCamRec>();
        // About 111 km per degree of latitude, so Km / 111 degrees north is roughly Km kilometres
        // away.
        cam->LonLat = TPointF{140.0f, 36.0f + Km / 111.0f};
        cam->Enabled = Enabled;
        list.push_back(std::move(cam));
    };
    add(80, true);
    add(30, true);
    add(10, false);
    add(55, true);
    const std::vector<TCamListRec> order = SortCamerasByDistance(list, epicentre);
    ASSERT_EQ(order.size(), 3u);
    // The disabled camera is dropped, and index is the position in the input list: 30 km is 1, 55
    // km is 3, 80 km is 0.
    EXPECT_EQ(order[0].index, 1);
    EXPECT_EQ(order[1].index, 3);
    EXPECT_EQ(order[2].index, 0);
    EXPECT_NEAR(order[0].Distance, 30, 1);
    EXPECT_NEAR(order[2].Distance, 80, 1);
}
