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
    form.Ask = [&](const QString& Text) {
        questions << Text;
        return true;
    };
    form.show();
    ASSERT_EQ(form.Grid()->rowCount(), 24);
    EXPECT_EQ(form.Grid()->item(0, 3)->text(), QStringLiteral("TolvoCam001"));
    EXPECT_EQ(form.Grid()->item(0, 4)->text(), QStringLiteral("43.0621"));

    // A new camera needs a video ID, and asks before going on without a keyword.
    form.New();
    form.Apply();
    EXPECT_EQ(messages, QStringList{QStringLiteral("ビデオIDが指定されていません。")});
    form.PrefBox()->setCurrentText(QStringLiteral("沖縄県"));
    ASSERT_GT(form.CityBox()->count(), 0);
    form.CityBox()->setCurrentIndex(0);
    emit form.CityBox()->activated(0);
    form.VideoIDEdit()->setText(QStringLiteral("TolvoCam099"));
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
    EXPECT_GT((*added)->LonLat.Y, 24.0f);
    EXPECT_LT((*added)->LonLat.Y, 28.0f);
    EXPECT_EQ(form.Grid()->item((*added)->Index, 3)->text(), QStringLiteral("TolvoCam099"));
    EXPECT_TRUE(form.CanSave());

    form.Grid()->setCurrentCell(0, 0);
    form.Delete();
    EXPECT_EQ(form.Grid()->rowCount(), 24);
    EXPECT_EQ(form.Grid()->item(0, 3)->text(), QStringLiteral("TolvoCam002"));

    form.Save();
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
