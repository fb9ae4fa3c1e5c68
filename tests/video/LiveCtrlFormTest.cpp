/*
 * Drives the video selection window against the simulated video site started in SetUp. A search
 * fills the window's list with text rows and thumbnails. Choosing a row copies that video's ID and
 * title into the edit fields, and the information button rewrites a link to a bare ID and looks it
 * up. The second test checks that the debug-only weather button fills the fields, and that the
 * window's position goes into the options store and is restored by the next window. Both tests
 * reset the globals they change, Options and DebugMode, at the end.
 */
#include "VideoTestSupport.h"

#include "video/forms/LiveCtrlForm.h"

#include "config/Options.h"
#include "core/AppState.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Each test needs the simulated site running before any form is built, so StartSim runs right
// after the base set-up.
class LiveCtrlFormTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        StartSim(false);
    }
};

// Colours match when every colour channel differs by less than 16, and alpha is ignored; for
// example red 0x80 against 0x8F passes, but 0x80 against 0x90 fails. The tolerance absorbs the
// small shifts a scaled thumbnail gets when the form is grabbed.
bool Near(QRgb A, QRgb B) {
    return std::abs(qRed(A) - qRed(B)) < 16 && std::abs(qGreen(A) - qGreen(B)) < 16 &&
           std::abs(qBlue(A) - qBlue(B)) < 16;
}

} // namespace

TEST_F(LiveCtrlFormTest, SearchResultsAreListedWithThumbnailsAndFillTheFields) {
    TLiveCtrlForm form;
    QStringList messages;
    form.ShowMessage = [&](const QString& Text) { messages << Text; };
    // The window is shown before the search; the results arrive later, so the test waits until all
    // six rows are listed.
    form.ShowNow();
    form.SearchNow(QStringLiteral("解説"));
    ASSERT_TRUE(WaitFor([&] { return form.List()->count() == 6; }));
    // A row is the title, a line break, then the age, the length in brackets and the view count.
    EXPECT_EQ(form.List()->item(0)->text(),
              QStringLiteral("地震の備え 解説 第1回\n3 日前  [5秒]  視聴回数 1,234 回"));

    // The first row's thumbnail shows its video's picture.
    QCoreApplication::processEvents();
    // Events are processed first so the thumbnails are painted before the form is grabbed.
    const QImage shot = form.grab().toImage();
    shot.save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/video_selection_search.png"));
    // The sample point is 10 px in from the row's left edge and 14 px above its centre. It is
    // mapped from viewport to form coordinates because the grab covers the whole form.
    const QRect first = form.List()->visualItemRect(form.List()->item(0));
    // Near the icon's top left: the video's ID is written across the picture's middle.
    const QPoint icon =
        form.List()->viewport()->mapTo(&form, QPoint(first.left() + 10, first.center().y() - 14));
    EXPECT_TRUE(Near(shot.pixel(icon), SimVideoColor(QStringLiteral("SimRecord01"))))
        << std::hex << shot.pixel(icon) << " " << SimVideoColor(QStringLiteral("SimRecord01"));

    // Row 1 is the second result; selecting it fills both fields and sets the picture.
    form.List()->setCurrentRow(1);
    EXPECT_EQ(form.IDEdit()->text(), QStringLiteral("SimRecord02"));
    EXPECT_EQ(form.TitleEdit()->text(), QStringLiteral("地震の備え 解説 第2回"));
    ASSERT_FALSE(form.Picture()->pixmap().isNull());

    // The information button normalises a short link and looks it up; a gone video clears the fields.
    form.IDEdit()->setText(QStringLiteral("https://youtu.be/TolvoCam003"));
    // VideoInfo strips the short link down to the ID before the lookup.
    form.VideoInfo();
    EXPECT_EQ(form.IDEdit()->text(), QStringLiteral("TolvoCam003"));
    EXPECT_EQ(form.TitleEdit()->text(), QStringLiteral("【ライブカメラ】北海道 釧路市"));
    form.IDEdit()->setText(QStringLiteral("NoSuchVide0"));
    form.VideoInfo();
    EXPECT_TRUE(form.TitleEdit()->text().isEmpty());
    // Messages are collected through ShowMessage, so a single entry shows that the earlier lookups
    // reported nothing.
    EXPECT_EQ(messages, QStringList{QStringLiteral("このビデオはすでに利用できない可能性があります。")});
}

TEST_F(LiveCtrlFormTest, TheDebugWeatherButtonFillsTheFieldsAndTheWindowComesBackWhereItWas) {
    TOptions store;
    // Options points at a local store so the saved position can still be read after the form is
    // destroyed.
    Options = &store;
    DebugMode = true;
    {
        TLiveCtrlForm form;
        form.ShowNow();
        EXPECT_TRUE(form.WniButton()->isVisible());
        bool done = false;
        // WniVideo reports completion through its callback, so the test waits on the flag.
        form.WniVideo([&] { done = true; });
        ASSERT_TRUE(WaitFor([&] { return done; }));
        EXPECT_EQ(form.IDEdit()->text(), FSim->VideoSite().WniLiveID());
        EXPECT_TRUE(form.TitleEdit()->text().contains(QStringLiteral("ウェザーニュースLiVE")));
        form.move(123, 45);
        // Leaving the block destroys the hidden form, and the position is checked in the store
        // afterwards.
        form.hide();
    }
    EXPECT_EQ(store.FOptionsNonUI->LiveDialogLeft(), 123);
    EXPECT_EQ(store.FOptionsNonUI->LiveDialogTop(), 45);
    DebugMode = false;
    {
        TLiveCtrlForm again;
        again.ShowNow();
        EXPECT_EQ(again.pos(), QPoint(123, 45));
        EXPECT_FALSE(again.WniButton()->isVisible());
    }
    // The store is about to go out of scope, so the global pointer is cleared.
    Options = nullptr;
}
