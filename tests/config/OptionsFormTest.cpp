/*
 * Tests the options window against a real option store by clicking its controls, sending it key
 * and mouse events and calling its methods directly. Each test then checks three things: the
 * values held in memory, the ini file written under the temporary home, and the global reload
 * flags. The fixture builds a fresh store and window for every test, collects the window's
 * messages in a list, answers its questions from a switch and pins its random draw. Any edit locks
 * the tabs until it is applied or cancelled, and most tests check that lock. Some tests grab the
 * window as an image, save it and check chosen pixels.
 */
#include "config/forms/OptionsForm.h"
#include "config/IniFile.h"
#include "config/Options.h"
#include "config/forms/AdvancedOptionsView.h"
#include "config/forms/ColorComboEx.h"
#include "config/forms/ColorDialogForm.h"
#include "config/forms/GuardedControls.h"
#include "core/AppState.h"
#include "eew/EEWState.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The options window over a fresh option store in a temporary home, with its messages and questions
// caught instead of shown.
class OptionsFormTest : public TTolvoTest {
protected:
    // The store is built before the window because the window is constructed from a reference to
    // it. ResetEEWState runs first, so global EEW state left by an earlier test cannot leak into
    // this one.
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetEEWState();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        FForm = std::make_unique<TOptionsForm>(*FOptions);
        // The messages are kept so that a test can count them and search their text. Each question
        // is answered with FConfirm, which is false unless a test sets it, so the default answer
        // is no.
        FForm->Link().Message = [this](const QString& Text) { FMessages << Text; };
        FForm->Link().Confirm = [this](const QString&) { return FConfirm; };
        // Random(N) always returns N - 1. For example, Random(10) gives 9, and the listening test
        // depends on that value.
        FForm->Random = [](int N) { return N - 1; }; // the largest draw, every time
    }
    // The teardown runs in the reverse of SetUp's order. The window goes first because it holds a
    // reference to the store, and the global Options pointer is cleared before the store it points
    // at is freed.
    void TearDown() override {
        FForm.reset();
        Options = nullptr;
        FOptions.reset();
        ResetEEWState();
        TTolvoTest::TearDown();
    }

    // Looks up a child widget by its object name. If none is found, it records a non-fatal failure
    // naming the widget and returns null.
    template <typename T> T* Child(const QString& Name) const {
        T* Found = FForm->findChild<T*>(Name);
        EXPECT_NE(Found, nullptr) << Name.toStdString();
        return Found;
    }
    // Searches the current advanced page, row by row, for the editor whose item has this key. With
    // no page the loop does not run, and the search records a failure and returns null.
    TOptionsItemEditor* Row(const QString& Key) const {
        TOptionsPage* Page = FForm->Advanced()->CurrentPage();
        for (int I = 0; Page && I < Page->Count(); ++I)
            if (Page->Editor(I).Item().KeyName() == Key) return &Page->Editor(I);
        ADD_FAILURE() << "no row " << Key.toStdString();
        return nullptr;
    }
    // Switches to the advanced view and clicks the page button with this caption. The ASSERTs
    // return only from this helper, so the calling test keeps running after a failure here.
    void OpenAdvancedPage(const QString& Caption) {
        FForm->ShowAdvanced();
        QToolButton* Button = FForm->Advanced()->PageButton(Caption);
        ASSERT_NE(Button, nullptr) << Caption.toStdString();
        Button->click();
        ASSERT_NE(FForm->Advanced()->CurrentPage(), nullptr);
    }
    // The file on disk, as the next start would read it.
    QString Stored(const QString& Section, const QString& Key) const {
        // A fresh TMemIniFile reads the file from disk, so only values actually written are seen.
        // The "<missing>" default lets a test prove that a key was never written.
        TMemIniFile Ini(QDir(FHome.path()).filePath(QStringLiteral("Tolvo.ini")));
        return Ini.ReadString(Section, Key, QStringLiteral("<missing>"));
    }
    // Sends a single left-button press, with no release, straight to the widget at its centre. The
    // local point is mapped to the global point the event also carries.
    static void Press(QWidget* Target) {
        const QPointF Center(Target->width() / 2.0, Target->height() / 2.0);
        QMouseEvent Event(QEvent::MouseButtonPress, Center, Target->mapToGlobal(Center), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Event);
    }
    // Screenshots for a person to look at go beside the build, under "screenshots".
    static QImage Shot(QWidget& Window, const QString& Name) {
        // The folder is relative to the current working directory. The result of save is ignored,
        // and the grabbed image is returned so the caller can check pixels in it.
        QDir().mkpath(QStringLiteral("screenshots"));
        const QImage Image = Window.grab().toImage();
        Image.save(QStringLiteral("screenshots/") + Name);
        return Image;
    }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TOptionsForm> FForm;
    // Messages the window would have shown, in the order they were raised. Tests clear this list
    // before each case they count.
    QStringList FMessages;
    bool FConfirm = false;
};

// The captions must match the page buttons in this exact order. The failure text notes that two
// further lists are shown only in debug mode.
TEST_F(OptionsFormTest, AdvancedPagesAreTheListsWithACaption) {
    std::vector<QString> Captions;
    for (QToolButton* B : FForm->Advanced()->PageButtons())
        Captions.push_back(B->text());
    const std::vector<QString> Expected = {
        QStringLiteral("現在地"),     QStringLiteral("ネットワーク"), QStringLiteral("EEW"),
        QStringLiteral("EEWパネル"),  QStringLiteral("モニタ接続"),   QStringLiteral("モニタ基本"),
        QStringLiteral("モニタ監視"), QStringLiteral("震度表示"),     QStringLiteral("震度情報"),
        QStringLiteral("津波地図"),   QStringLiteral("モニタ地図"),   QStringLiteral("地図ラベル"),
        QStringLiteral("震度地図"),   QStringLiteral("震度ラベル"),   QStringLiteral("津波ラベル"),
        QStringLiteral("世界地図"),   QStringLiteral("スライダ"),     QStringLiteral("YouTube")};
    EXPECT_EQ(Captions, Expected) << "NonUI and Basic only in debug mode";

    // Every page builds one row per item of its list, with the busy indicator gone afterwards.
    for (QToolButton* B : FForm->Advanced()->PageButtons()) {
        SCOPED_TRACE(B->text().toStdString());
        B->click();
        TOptionsPage* Page = FForm->Advanced()->CurrentPage();
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->Count(), Page->List().Count());
        EXPECT_TRUE(Page->Editor(Page->Count() - 1).HasControl());
        EXPECT_FALSE(FForm->Advanced()->BusyIndicator()->isVisible());
        EXPECT_TRUE(B->isChecked());
    }
}

TEST_F(OptionsFormTest, AdvancedApplyStoresTheValueWritesTheFileAndRaisesTheReloadFlags) {
    // Clicking the checkbox makes an edit pending without storing it. That locks the tabs, enables
    // Apply and Cancel, and disables the other page buttons.
    OpenAdvancedPage(QStringLiteral("EEW"));
    TAdvancedOptionsView& View = *FForm->Advanced();
    TOptionsItemEditor* Wakeup = Row(QStringLiteral("Wakeup"));
    ASSERT_TRUE(Wakeup);
    auto* Check = qobject_cast<QCheckBox*>(Wakeup->Control());
    ASSERT_TRUE(Check);
    ASSERT_TRUE(FOptions->FOptionsEEW->Wakeup());
    Check->click();

    EXPECT_TRUE(FForm->TabLocked());
    EXPECT_TRUE(View.ApplyButton()->isEnabled());
    EXPECT_TRUE(View.CancelButton()->isEnabled());
    EXPECT_FALSE(View.PageButton(QStringLiteral("現在地"))->isEnabled());
    // No page switch, no view switch, no save while the edit is pending.
    EXPECT_FALSE(View.PageButtonClick(3));
    EXPECT_EQ(View.CurrentList(), FOptions->FOptionsEEW.get());
    // ShowBasic is ignored while the edit is pending, so the advanced view stays up and the store
    // still holds true.
    FForm->ShowBasic();
    EXPECT_TRUE(FForm->IsAdvancedView());
    EXPECT_TRUE(FOptions->FOptionsEEW->Wakeup()) << "nothing taken before apply";

    // Apply does four things: it moves the value into the store, writes a false value as "0",
    // raises all three reload flags, and unlocks. The caption then takes CaptionChangedColor,
    // because the stored false now differs from the true held by the fresh store.
    View.ApplyButton()->click();
    EXPECT_FALSE(FOptions->FOptionsEEW->Wakeup());
    EXPECT_EQ(Stored(QStringLiteral("EEW"), QStringLiteral("Wakeup")), QStringLiteral("0"));
    EXPECT_TRUE(ReloadEEWCtrlOptions && ReloadEEWJsonOptions && ReloadAudioOptions);
    EXPECT_FALSE(FForm->TabLocked());
    EXPECT_FALSE(View.ApplyButton()->isEnabled());
    EXPECT_TRUE(View.PageButton(QStringLiteral("現在地"))->isEnabled());
    EXPECT_EQ(Wakeup->CaptionColor(), CaptionChangedColor);
}

TEST_F(OptionsFormTest, AdvancedCancelAndDefaults) {
    // 90 is set in the store before the page opens, so the box starts at 90 and not at the
    // default.
    FOptions->FOptionsEEW->SetAfterEachReport(90);
    OpenAdvancedPage(QStringLiteral("EEW"));
    TAdvancedOptionsView& View = *FForm->Advanced();
    TOptionsItemEditor* Row1 = Row(QStringLiteral("AfterEachReport"));
    ASSERT_TRUE(Row1);
    auto* Box = dynamic_cast<TNumberBoxEx*>(Row1->Control());
    ASSERT_TRUE(Box);
    EXPECT_EQ(Box->value(), 90);

    // Default only fills the controls with default values and colours the caption as a default.
    // The store keeps 90, and the page counts as edited, so the tabs lock.
    View.DefaultButton()->click();
    EXPECT_EQ(Box->value(), FOptions->FOptionsEEW->DefaultAfterEachReport());
    EXPECT_EQ(Row1->CaptionColor(), CaptionDefaultColor);
    EXPECT_EQ(FOptions->FOptionsEEW->AfterEachReport(), 90) << "defaults are shown, not stored";
    EXPECT_TRUE(FForm->TabLocked());

    // Cancel reloads the controls from the store, which brings back 90 and releases the lock.
    View.CancelButton()->click();
    EXPECT_EQ(Box->value(), 90);
    EXPECT_FALSE(FForm->TabLocked());
    EXPECT_EQ(FOptions->FOptionsEEW->AfterEachReport(), 90);
}

TEST_F(OptionsFormTest, AValueOutsideItsRangeIsRefusedAndNeverWritten) {
    OpenAdvancedPage(QStringLiteral("ネットワーク"));
    TAdvancedOptionsView& View = *FForm->Advanced();
    TOptionsItemEditor* TimeOut = Row(QStringLiteral("TimeOut"));
    ASSERT_TRUE(TimeOut);
    auto* Box = dynamic_cast<TNumberBoxEx*>(TimeOut->Control());
    ASSERT_TRUE(Box);
    const int Before = FOptions->FOptionsNetAccess->TimeOut();
    const TOptionsItem& Item = TimeOut->Item();
    ASSERT_TRUE(Item.HasRange());

    // The cases are a number far too large, a negative number, empty text and text that is not a
    // number. Every one of them must be refused.
    const struct { const char* Typed; } Cases[] = {{"99999999"}, {"-5"}, {""}, {"abc"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        // Cleared for each case, so that exactly one message per refused Apply is counted.
        FMessages.clear();
        // Typed text the box's own checks would not let through is set directly, as a paste would.
        Box->findChild<QLineEdit*>()->setText(QString::fromLatin1(C.Typed));
        // Setting the text does not tell the view about it, so ItemChanged marks the edit as
        // pending by hand.
        View.ItemChanged();
        EXPECT_FALSE(View.Apply());
        ASSERT_EQ(FMessages.size(), 1);
        // The refusal message must name the item's caption and its maximum as a whole number. The
        // store and the file stay untouched, and no reload flag is raised.
        EXPECT_TRUE(FMessages[0].contains(Item.Caption())) << FMessages[0].toStdString();
        EXPECT_TRUE(FMessages[0].contains(QString::number(static_cast<int>(Item.Max()))))
            << FMessages[0].toStdString();
        EXPECT_EQ(FOptions->FOptionsNetAccess->TimeOut(), Before);
        EXPECT_EQ(Stored(QStringLiteral("NetAccess"), QStringLiteral("TimeOut")),
                  QStringLiteral("<missing>"));
        EXPECT_TRUE(FForm->TabLocked()) << "the edit stays for the user to correct";
        EXPECT_FALSE(ReloadEEWCtrlOptions);
    }
    // A value at the top of the range, typed into the box, is taken.
    Press(Box);
    // interpretText moves the typed text into the box's value before Apply reads it. A value
    // exactly at Max is inside the range, so it is taken.
    Box->findChild<QLineEdit*>()->setText(QString::number(static_cast<int>(Item.Max())));
    Box->interpretText();
    EXPECT_TRUE(View.Apply());
    EXPECT_EQ(FOptions->FOptionsNetAccess->TimeOut(), static_cast<int>(Item.Max()));
}

TEST_F(OptionsFormTest, RestartMarkedOptionsSaySo) {
    // The SignalNow monitor is started once, with the layer controller.
    OpenAdvancedPage(QStringLiteral("EEW"));
    TOptionsItemEditor* Enabled = Row(QStringLiteral("SignalNowMonitorEnabled"));
    // Only items marked for restart get the suffix on their caption; Wakeup does not carry it.
    ASSERT_TRUE(Enabled && Enabled->RestartMark());
    EXPECT_TRUE(Enabled->CaptionLabel()->text().endsWith(QStringLiteral("（Tolvo再起動）")));
    TOptionsItemEditor* Wakeup = Row(QStringLiteral("Wakeup"));
    ASSERT_TRUE(Wakeup);
    EXPECT_FALSE(Wakeup->RestartMark());
    EXPECT_FALSE(Wakeup->CaptionLabel()->text().contains(QStringLiteral("再起動")));

    qobject_cast<QCheckBox*>(Enabled->Control())->click();
    // Applying a restart-marked item succeeds, and it also raises exactly one message that says
    // when the change takes effect and names the item's caption.
    ASSERT_TRUE(FForm->Advanced()->Apply());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("再起動後に有効"))) << FMessages[0].toStdString();
    EXPECT_TRUE(FMessages[0].contains(Enabled->Item().Caption()));
}

TEST_F(OptionsFormTest, SaveAndResetAllWaitForPendingEdits) {
    FOptions->FOptionsEEW->SetAfterEachReport(90);
    OpenAdvancedPage(QStringLiteral("EEW"));
    // The pending Wakeup edit blocks both Save and ResetAll. Neither writes the 90 or resets it,
    // even when the question is answered yes.
    qobject_cast<QCheckBox*>(Row(QStringLiteral("Wakeup"))->Control())->click();
    FForm->Advanced()->Save();
    EXPECT_EQ(Stored(QStringLiteral("EEW"), QStringLiteral("AfterEachReport")), QStringLiteral("<missing>"));
    FConfirm = true;
    FForm->Advanced()->ResetAll();
    EXPECT_EQ(FOptions->FOptionsEEW->AfterEachReport(), 90);

    // Cancel clears the pending edit. Only then does Save write 90 to the file.
    FForm->Advanced()->Cancel();
    FForm->Advanced()->Save();
    EXPECT_EQ(Stored(QStringLiteral("EEW"), QStringLiteral("AfterEachReport")), QStringLiteral("90"));
    FConfirm = false;
    // With the question answered no, ResetAll leaves the store alone. Answered yes, it puts the
    // default back.
    FForm->Advanced()->ResetAll();
    EXPECT_EQ(FOptions->FOptionsEEW->AfterEachReport(), 90) << "the user said Cancel";
    FConfirm = true;
    FForm->Advanced()->ResetAll();
    EXPECT_EQ(FOptions->FOptionsEEW->AfterEachReport(), FOptions->FOptionsEEW->DefaultAfterEachReport());
}

TEST_F(OptionsFormTest, BasicPagesTitlesAndTheEditLock) {
    // The basic view opens on the general page, and its title shows the view and the page.
    FForm->ShowBasic();
    EXPECT_EQ(FForm->TitleText(), QStringLiteral("基本的な設定 > 一般"));
    const struct {
        TOptionsForm::TBasicPage Page;
        const char16_t* Title;
    } Cases[] = {{TOptionsForm::TBasicPage::bpLocation, u"基本的な設定 > 現在地"},
                 {TOptionsForm::TBasicPage::bpNotification, u"基本的な設定 > EEW通知"},
                 {TOptionsForm::TBasicPage::bpMonitorMap, u"基本的な設定 > モニタ地図"},
                 {TOptionsForm::TBasicPage::bpIntMap, u"基本的な設定 > 震度地図"},
                 {TOptionsForm::TBasicPage::bpGeneral, u"基本的な設定 > 一般"}};
    // Each page can be selected while nothing is pending. Loading a page fills its controls but
    // does not lock the tabs.
    for (const auto& C : Cases) {
        EXPECT_TRUE(FForm->SelectBasicPage(C.Page));
        EXPECT_EQ(FForm->TitleText(), QString::fromUtf16(C.Title));
        EXPECT_FALSE(FForm->TabLocked()) << "loading a page is no edit";
    }
    // A click on a basic page locks the tabs. After that, another page cannot be selected and the
    // advanced view cannot be shown, and both the page and the title stay as they were.
    Child<QCheckBox>(QStringLiteral("EEW.Wakeup"))->click();
    EXPECT_TRUE(FForm->TabLocked());
    EXPECT_FALSE(FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpLocation));
    EXPECT_EQ(FForm->BasicPage(), TOptionsForm::TBasicPage::bpGeneral);
    FForm->ShowAdvanced();
    EXPECT_FALSE(FForm->IsAdvancedView());
    EXPECT_EQ(FForm->TitleText(), QStringLiteral("基本的な設定 > 一般"));
    // BasicCancel drops the edit, so ShowAdvanced now works and the title changes to the advanced
    // view's.
    FForm->BasicCancel();
    FForm->ShowAdvanced();
    EXPECT_TRUE(FForm->IsAdvancedView());
    EXPECT_EQ(FForm->TitleText(), QStringLiteral("詳細な設定"));
}

TEST_F(OptionsFormTest, GeneralPageAppliesItsSwitchesAndKeepsNumbersInTheOptionsRange) {
    FForm->ShowBasic();
    QCheckBox* Wakeup = Child<QCheckBox>(QStringLiteral("EEW.Wakeup"));
    ASSERT_TRUE(Wakeup->isChecked());
    // The checkbox text follows its state and switches between two labels when clicked.
    EXPECT_EQ(Wakeup->text(), QStringLiteral("はい"));
    Wakeup->click();
    EXPECT_EQ(Wakeup->text(), QStringLiteral("いいえ"));
    TNumberBoxEx* MinShindo = Child<TNumberBoxEx>(QStringLiteral("Shindo.MinShindoInBox"));
    EXPECT_EQ(MinShindo->maximum(), 3) << "the option keeps 0..3; a 4 would be lost at the next start";
    // The press comes before setValue, as a user's press would. The box's maximum matches the
    // range of the option it edits.
    Press(MinShindo);
    MinShindo->setValue(2);
    // One BasicApply stores the values from two different option lists and writes the checkbox to
    // the file as "0".
    ASSERT_TRUE(FForm->BasicApply());
    EXPECT_FALSE(FOptions->FOptionsEEW->Wakeup());
    EXPECT_EQ(FOptions->FOptionsShindo->MinShindoInBox(), 2);
    EXPECT_EQ(Stored(QStringLiteral("EEW"), QStringLiteral("Wakeup")), QStringLiteral("0"));
    EXPECT_TRUE(ReloadEEWCtrlOptions) << "the EEW controller keeps a copy of its options";
    EXPECT_FALSE(FForm->TabLocked());
}

TEST_F(OptionsFormTest, LocationPageRefusesBadNumbersAndAppliesAWholePlace) {
    std::vector<QString> Applied;
    // Records the class name of every list the window reports as applied. Only the location list
    // must be recorded.
    FForm->Link().Applied = [&Applied](TOptionsItemList& List) {
        Applied.push_back(List.OptionsClassName());
    };
    FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpLocation);
    // Column 1 holds the values. Row 0 is latitude, row 1 longitude, row 2 the area name, row 3
    // the area code, row 5 the city and row 6 the amplification factor, as the later checks read
    // them back.
    QTableWidget* Grid = Child<QTableWidget>(QStringLiteral("StringGrid1"));
    EXPECT_EQ(Grid->item(0, 1)->text(), QStringLiteral("35.6896"));
    EXPECT_EQ(Grid->item(1, 1)->text(), QStringLiteral("139.6928"));
    EXPECT_EQ(Grid->item(6, 1)->text(), QStringLiteral("1.44"));

    const struct {
        int Row;
        const char* Text;
    } Bad[] = {{0, "95.0"}, {1, "東経"}, {6, "error"}, {3, "12.5"}};
    // Each case first cancels, to restore the grid, and changes the area name as well. That way,
    // if a bad cell let part of the apply through, AreaName would show it.
    for (const auto& B : Bad) {
        SCOPED_TRACE(B.Text);
        // The bad cells are 95.0 as a latitude, text in the longitude and the factor, and a
        // fraction in the area-code row.
        FForm->BasicCancel();
        Grid->item(2, 1)->setText(QStringLiteral("大阪府北部"));
        Grid->item(B.Row, 1)->setText(QString::fromUtf8(B.Text));
        FMessages.clear();
        EXPECT_FALSE(FForm->BasicApply());
        EXPECT_EQ(FMessages.size(), 1);
        EXPECT_EQ(FOptions->FOptionsLocation->AreaName(), QStringLiteral("東京都２３区")) << "nothing taken";
        EXPECT_TRUE(FForm->TabLocked());
    }
    FForm->BasicCancel();
    // One value per grid row, rows 0 to 6, in the same order as the rows listed above.
    const char* const Osaka[] = {"34.6937", "135.5023", "大阪府北部", "520", "大阪府", "大阪市北区", "1.71"};
    for (int Row = 0; Row < 7; ++Row)
        Grid->item(Row, 1)->setText(QString::fromUtf8(Osaka[Row]));
    // A full valid grid is applied as one place: every field reaches the store, and the area code
    // is written to the file.
    ASSERT_TRUE(FForm->BasicApply());
    const TOptionsLocation& L = *FOptions->FOptionsLocation;
    EXPECT_NEAR(L.Latitude(), 34.6937, 1e-4);
    EXPECT_NEAR(L.Longitude(), 135.5023, 1e-4);
    EXPECT_EQ(L.AreaName(), QStringLiteral("大阪府北部"));
    EXPECT_EQ(L.AreaCode(), 520);
    EXPECT_EQ(L.City(), QStringLiteral("大阪市北区"));
    EXPECT_NEAR(L.AmpFactor(), 1.71, 1e-4);
    EXPECT_EQ(Stored(QStringLiteral("UserLocation"), QStringLiteral("AreaCode")), QStringLiteral("520"));
    EXPECT_TRUE(ReloadEEWCtrlOptions) << "the estimate for the user's place follows";
    EXPECT_EQ(Applied, std::vector<QString>{QStringLiteral("現在地")});
}

TEST_F(OptionsFormTest, NotificationPageEditsOneLevel) {
    FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpNotification);
    QComboBox* Level = Child<QComboBox>(QStringLiteral("ComboBox1"));
    TNumberBoxEx* Threshold = Child<TNumberBoxEx>(QStringLiteral("ThresholdBox"));
    // The window must be shown, because isVisible is false for widgets of a hidden window.
    FForm->show();
    // Of levels 0 to 5, only 2, 3 and 4 show the threshold box.
    for (int Slot = 0; Slot < 6; ++Slot) {
        Level->setCurrentIndex(Slot);
        EXPECT_EQ(Threshold->isVisible(), Slot >= 2 && Slot != 5) << Slot;
    }
    Level->setCurrentIndex(2);
    QListWidget* Chosen = Child<QListWidget>(QStringLiteral("ListBox1"));
    QListWidget* Offer = Child<QListWidget>(QStringLiteral("ListBox2"));
    EXPECT_EQ(Offer->count(), 12);
    const int Count = Chosen->count();
    Offer->setCurrentRow(7); // 深さ
    // Adding the chosen offer appends it to the end of the chosen list. The level combo is then
    // disabled until the edit is applied or cancelled.
    FForm->AddListItem();
    EXPECT_EQ(Chosen->count(), Count + 1);
    EXPECT_FALSE(Level->isEnabled()) << "no other level while this one is edited";
    Chosen->setCurrentRow(Count);
    // Moving row Count up by one swaps it with row Count - 1, and the selection follows it. At row
    // 0 the move does nothing.
    FForm->MoveListItem(-1);
    EXPECT_EQ(Chosen->currentRow(), Count - 1);
    EXPECT_EQ(Chosen->item(Count - 1)->text(), QStringLiteral("深さ"));
    Chosen->setCurrentRow(0);
    FForm->MoveListItem(-1);
    EXPECT_EQ(Chosen->currentRow(), 0) << "the first stays first";
    ASSERT_TRUE(FForm->BasicApply());
    // The stored list joins its entries with a backslash followed by n, as two characters, not a
    // newline. Only level 2 changes; level 3 still holds its default.
    const QStringList Items = FOptions->FOptionsNotification->List(2).split(QStringLiteral("\\n"));
    EXPECT_EQ(Items.size(), Count + 1);
    EXPECT_EQ(Items[Count - 1], QStringLiteral("深さ"));
    EXPECT_EQ(FOptions->FOptionsNotification->List(3), FOptions->FOptionsNotification->DefaultList(3));
}

TEST_F(OptionsFormTest, ListeningGoesToTheNotificationThreadsQueue) {
    // A fresh global queue is set up, so every Pop returns only what this test pushed.
    NotifyQueue = std::make_unique<TThreadList<TNotifyInfo>>();
    FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpNotification);
    Child<QComboBox>(QStringLiteral("ComboBox1"))->setCurrentIndex(0);
    QListWidget* Offer = Child<QListWidget>(QStringLiteral("ListBox2"));
    // Listening with no offer selected queues nothing and returns false.
    EXPECT_FALSE(FForm->ListenItem()) << "nothing chosen";
    Offer->setCurrentRow(3); // 震央名
    // The queued item carries the offer's row as Test and the level of combo slot 0. Its
    // calculation result comes from the pinned random draw.
    ASSERT_TRUE(FForm->ListenItem());
    std::unique_ptr<TNotifyInfo> One = NotifyQueue->Pop();
    ASSERT_TRUE(One);
    EXPECT_EQ(One->Test, 3);
    EXPECT_EQ(One->NotifyLevel, TNotifyLevel::nlAlertInCP);
    EXPECT_EQ(One->CalcResult, TCalcResult::crDepthNG) << "Random(10) = 9";
    EXPECT_EQ(One->Depth, 200);

    // A sample: a new test event, then its second report with the same event ID, then a cancel.
    ASSERT_TRUE(FForm->SampleNotification(Qt::NoModifier));
    std::unique_ptr<TNotifyInfo> First = NotifyQueue->Pop();
    ASSERT_TRUE(First);
    EXPECT_EQ(First->Test, -1);
    EXPECT_EQ(First->ReportNo, 1);
    EXPECT_EQ(First->EqID, QStringLiteral("20261213120000"));
    EXPECT_EQ(First->AlertAreaCode, FOptions->FOptionsLocation->AreaCode());
    EXPECT_FLOAT_EQ(First->Magnitude, 7.9f);
    EXPECT_EQ(First->MaxShindo, QStringLiteral("7")) << "(19 + 50) / 10 = 6.9";
    EXPECT_EQ(First->CalcResult, TCalcResult::crDepthNG) << "depth 190";
    EXPECT_EQ(Child<QLineEdit>(QStringLiteral("TestTime"))->text(), QStringLiteral("12:00:00"));

    // The clock moves 5 s on, but the second sample stays in the same event. Only the report
    // number goes up.
    FClock->AdvanceMs(5000);
    ASSERT_TRUE(FForm->SampleNotification(Qt::NoModifier));
    std::unique_ptr<TNotifyInfo> Second = NotifyQueue->Pop();
    ASSERT_TRUE(Second);
    EXPECT_EQ(Second->ReportNo, 2);
    EXPECT_EQ(Second->EqID, First->EqID) << "one test event, one earthquake";

    // Control sends a cancel, at the volume of level 0.
    ASSERT_TRUE(FForm->SampleNotification(Qt::ControlModifier));
    std::unique_ptr<TNotifyInfo> Cancel = NotifyQueue->Pop();
    ASSERT_TRUE(Cancel);
    EXPECT_EQ(Cancel->NotifyLevel, TNotifyLevel::nlCancel);
    EXPECT_FLOAT_EQ(Cancel->Volume, FOptions->FOptionsNotification->Volume(0));

    // Shift starts a fresh event. Its ID is taken from the clock after the 5 s advance, so it
    // differs from the first ID.
    ASSERT_TRUE(FForm->SampleNotification(Qt::ShiftModifier));
    std::unique_ptr<TNotifyInfo> Fresh = NotifyQueue->Pop();
    ASSERT_TRUE(Fresh);
    EXPECT_EQ(Fresh->ReportNo, 1);
    EXPECT_EQ(Fresh->EqID, QStringLiteral("20261213120005"));
}

TEST_F(OptionsFormTest, MapPagePreviewFollowsTheControlsAndApplyWritesOnlyItsOwnList) {
    FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpIntMap);
    ASSERT_FALSE(FForm->PreviewImage().isNull());
    QCheckBox* SeaMono = Child<QCheckBox>(QStringLiteral("IsSeaMono"));
    TColorComboEx* SeaColor = Child<TColorComboEx>(QStringLiteral("ColorBox01"));
    // Turning on the mono sea and setting a colour locks the page. The combo's label shows the
    // colour as #AARRGGBB.
    SeaMono->click();
    SeaColor->SetColor(0xFFFF0000);
    EXPECT_EQ(SeaColor->Label()->text(), QStringLiteral("#FFFF0000"));
    EXPECT_TRUE(FForm->TabLocked());
    // The sea, most of the map, is drawn in the new colour.
    const QImage& Preview = FForm->PreviewImage();
    // Samples every fourth pixel along both axes, which is width * height / 16 samples in all.
    // More than a third of those samples must be exactly the new red.
    int Red = 0;
    for (int Y = 0; Y < Preview.height(); Y += 4)
        for (int X = 0; X < Preview.width(); X += 4)
            Red += Preview.pixel(X, Y) == 0xFFFF0000u;
    EXPECT_GT(Red, Preview.width() * Preview.height() / 16 / 3);
    // Apply writes only the intensity map's list. The monitor map's list, which has the same keys,
    // keeps its defaults, and the file stores the colour as "$AARRGGBB".
    ASSERT_TRUE(FForm->BasicApply());
    EXPECT_EQ(FOptions->FOptionsIntJapanMap->SeaMonoColor(), 0xFFFF0000u);
    EXPECT_TRUE(FOptions->FOptionsIntJapanMap->IsSeaMono());
    EXPECT_EQ(FOptions->FOptionsJapanMap->SeaMonoColor(), FOptions->FOptionsJapanMap->DefaultSeaMonoColor());
    EXPECT_FALSE(FOptions->FOptionsJapanMap->IsSeaMono());
    EXPECT_EQ(Stored(QStringLiteral("IntJapanMap"), QStringLiteral("SeaMonoColor")),
              QStringLiteral("$FFFF0000"));

    // The zoom label shows the scale with two decimals.
    FForm->SetPreviewScale(1.5);
    EXPECT_EQ(Child<QLabel>(QStringLiteral("ZoomLabel"))->text(), QStringLiteral("[Zoom: 1.50]"));
}

TEST_F(OptionsFormTest, ColourDialogEditsAComboAndRefusesBadComponents) {
    // The window is shown first, so that the colour popup can open over it.
    FForm->show();
    FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpMonitorMap);
    TColorComboEx* Combo = Child<TColorComboEx>(QStringLiteral("ColorBox11"));
    const TAlphaColor Before = Combo->Color();
    // The glyph opens the dialog at the combo's colour. Opening it neither marks the dialog dirty
    // nor locks the page.
    Combo->Glyph()->click();
    ASSERT_TRUE(FForm->PopupShown());
    TColorDialogForm& Dialog = *FForm->ColorDialog();
    EXPECT_EQ(Dialog.Color(), Before);
    EXPECT_FALSE(Dialog.Dirty());
    EXPECT_FALSE(FForm->TabLocked()) << "opening the dialog is no edit";

    // A full colour code sets every component at once: red 0x30 shows as "48" in decimal mode, and
    // the blue track sits at 255.
    Dialog.CodeEdited(QStringLiteral("#FF3070FF"));
    EXPECT_EQ(Dialog.Color(), 0xFF3070FFu);
    EXPECT_EQ(Dialog.ComponentText(0), QStringLiteral("48"));
    EXPECT_EQ(Dialog.Track(TBitmapType::btBlue)->value(), 255);
    const struct {
        bool Hex;
        const char* Typed;
        const char* Shown;
    } Refused[] = {{false, "256", "48"}, {false, "-1", "48"}, {true, "G1", "30"}, {true, "100", "30"}};
    for (const auto& R : Refused) {
        SCOPED_TRACE(R.Typed);
        Dialog.SetIsHex(R.Hex);
        Dialog.ComponentEdited(0, QString::fromLatin1(R.Typed));
        EXPECT_EQ(Dialog.ComponentText(0), QString::fromLatin1(R.Shown));
        EXPECT_EQ(Dialog.Color(), 0xFF3070FFu);
    }
    // Component 3 is alpha. In hexadecimal mode "80" sets it to 0x80 and leaves the other three
    // components as they were.
    Dialog.ComponentEdited(3, QStringLiteral("80")); // hexadecimal mode: alpha 0x80
    EXPECT_EQ(Dialog.Color(), 0x803070FFu);
    Dialog.SetIsHex(false);
    // The saturation and lightness ramps follow the colour's hue.
    const QColor Ramp = Dialog.Track(TBitmapType::btLuminance)->RampColor(0.5);
    EXPECT_NEAR(Ramp.hslHueF(), QColor::fromRgba(0xFF3070FF).hslHueF(), 0.01);

    // Events are processed before the grab, so that the dialog is drawn into the image.
    Dialog.show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    const QImage Shot = FForm->grab().toImage();
    Shot.save(QStringLiteral("screenshots/options_colour_dialog.png"));
    // The "New" swatch shows the edited colour (alpha over the dialog's background).
    QLabel* New = Child<QLabel>(QStringLiteral("NewSwatch"));
    // The swatch is sampled three pixels inside its corner. Blue must exceed red by more than 60,
    // even with the half alpha blended over the background.
    const QColor Swatch(Shot.pixel(New->mapTo(FForm.get(), QPoint(3, 3))));
    EXPECT_GT(Swatch.blue(), Swatch.red() + 60);

    // Apply closes the popup and hands the colour to the combo, which locks the page. BasicCancel
    // then brings back the combo's first colour.
    Dialog.Apply();
    EXPECT_FALSE(FForm->PopupShown());
    EXPECT_EQ(Combo->Color(), 0x803070FFu);
    EXPECT_TRUE(FForm->TabLocked()) << "the new colour is an edit of the page";
    FForm->BasicCancel();
    EXPECT_EQ(Combo->Color(), Before);
}

TEST_F(OptionsFormTest, Screenshots) {
    FForm->show();
    const struct {
        TOptionsForm::TBasicPage Page;
        const char* File;
    } Pages[] = {{TOptionsForm::TBasicPage::bpGeneral, "options_general.png"},
                 {TOptionsForm::TBasicPage::bpLocation, "options_location.png"},
                 {TOptionsForm::TBasicPage::bpNotification, "options_notification.png"},
                 {TOptionsForm::TBasicPage::bpMonitorMap, "options_monitor_map.png"},
                 {TOptionsForm::TBasicPage::bpIntMap, "options_intensity_map.png"}};
    // For each page, the image is the widget's size times the device pixel ratio. At least 31
    // pixels in the first 200 columns of the title strip must have a grey value under 100.
    for (const auto& P : Pages) {
        SCOPED_TRACE(P.File);
        FForm->SelectBasicPage(P.Page);
        QApplication::processEvents();
        const QImage Image = Shot(*FForm, QString::fromLatin1(P.File));
        EXPECT_EQ(Image.size(), FForm->size() * FForm->devicePixelRatio());
        // The title is drawn: dark text pixels in the title strip's left part.
        QLabel* Title = Child<QLabel>(QStringLiteral("TitleLabel"));
        int Dark = 0;
        for (int Y = Title->y(); Y < Title->y() + Title->height(); ++Y)
            for (int X = 0; X < 200; ++X)
                Dark += qGray(Image.pixel(X, Y)) < 100;
        EXPECT_GT(Dark, 30);
    }
    // The map page shows its preview: the sea colour of the monitor map in the viewer.
    FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpMonitorMap);
    QApplication::processEvents();
    QLabel* Preview = Child<QLabel>(QStringLiteral("PreviewImage"));
    // A pixel near the top-left of the preview label, as shown on screen, must be within 4 per
    // channel of pixel (10, 10) of the drawn preview. The drawn pixel must be clearly blue.
    const QPoint InPreview = Preview->mapTo(FForm.get(), QPoint(2, 2));
    const QImage MapShot = FForm->grab().toImage();
    const QColor Shown(MapShot.pixel(InPreview));
    const QColor Drawn(FForm->PreviewImage().pixel(10, 10));
    EXPECT_NEAR(Shown.red(), Drawn.red(), 4);
    EXPECT_NEAR(Shown.green(), Drawn.green(), 4);
    EXPECT_NEAR(Shown.blue(), Drawn.blue(), 4);
    EXPECT_GT(Drawn.blue(), Drawn.red() + 60) << "sea blue";

    FForm->ShowAdvanced();
    FForm->Advanced()->PageButton(QStringLiteral("EEW"))->click();
    QApplication::processEvents();
    const QImage Advanced = Shot(*FForm, QStringLiteral("options_advanced.png"));
    // The first row of the page (a header band) is drawn in its grey.
    QWidget* FirstRow = FForm->Advanced()->CurrentPage()->Editor(0).Panel();
    ASSERT_TRUE(FirstRow);
    // The sample point is 4 pixels in from the right edge of the first row, at half its height. It
    // must match the header band colour exactly, with alpha ignored.
    const QPoint InRow = FirstRow->mapTo(FForm.get(), QPoint(FirstRow->width() - 4, FirstRow->height() / 2));
    EXPECT_EQ(QColor(Advanced.pixel(InRow)).rgb(), QColor::fromRgba(HeaderBandColor).rgb());
}

} // namespace

namespace {

// Sends only a key press, with no release, straight to the target. Focus does not change.
void Key(QWidget* Target, int Key) {
    QKeyEvent Event(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

// The keyboard in the window: Enter applies, Esc cancels (the colour dialog first, then the page's
// edits) and, with nothing pending, closes.
TEST_F(OptionsFormTest, EnterAppliesAndEscCancelsOrCloses) {
    // The Esc and Return below are sent to the checkbox and take effect for the whole window.
    FForm->ShowBasic();
    QCheckBox* Wakeup = Child<QCheckBox>(QStringLiteral("EEW.Wakeup"));
    const bool Before = FOptions->FOptionsEEW->Wakeup();
    Wakeup->click();
    ASSERT_TRUE(FForm->TabLocked());
    // With an edit pending, Esc cancels it and restores the checkbox. It does not close the
    // window.
    Key(Wakeup, Qt::Key_Escape);
    EXPECT_FALSE(FForm->TabLocked());
    EXPECT_EQ(Wakeup->isChecked(), Before);
    EXPECT_TRUE(FForm->isVisible());

    Wakeup->click();
    // Return applies the page and writes the new state to the file as "1" or "0".
    Key(Wakeup, Qt::Key_Return);
    EXPECT_FALSE(FForm->TabLocked());
    EXPECT_EQ(FOptions->FOptionsEEW->Wakeup(), !Before);
    EXPECT_EQ(Stored(QStringLiteral("EEW"), QStringLiteral("Wakeup")), !Before ? QStringLiteral("1") : QStringLiteral("0"));

    // Enter in the address box is the address search, not an apply.
    ASSERT_TRUE(FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpLocation));
    QTableWidget* Grid = Child<QTableWidget>(QStringLiteral("StringGrid1"));
    // Changing the factor cell locks the page. Return in the address box runs the search and does
    // not apply, so the lock stays. Esc then restores 1.44.
    Grid->item(6, 1)->setText(QStringLiteral("1.80"));
    FForm->AddressBox()->setFocus();
    Key(FForm->AddressBox(), Qt::Key_Return);
    EXPECT_TRUE(FForm->TabLocked());
    Key(FForm->AddressBox(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->TabLocked());
    EXPECT_EQ(Grid->item(6, 1)->text(), QStringLiteral("1.44"));

    // Tab walks the page in reading order: address, its buttons, then the grid.
    QStringList Chain;
    // Follows the focus chain from the address box. It collects the names of widgets that accept
    // Tab and are visible and enabled, until it has six.
    for (QWidget* W = FForm->AddressBox(); Chain.size() < 6; W = W->nextInFocusChain())
        if ((W->focusPolicy() & Qt::TabFocus) && W->isVisibleTo(FForm.get()) && W->isEnabled())
            Chain << W->objectName();
    EXPECT_EQ(Chain, (QStringList{QStringLiteral("SearchEdit1"), QStringLiteral("SpeedButton3"),
                                  QStringLiteral("SpeedButton4"), QStringLiteral("SpeedButton20"),
                                  QStringLiteral("SpeedButton5"), QStringLiteral("StringGrid1")}));

    // The colour dialog takes the keys while it is open.
    ASSERT_TRUE(FForm->SelectBasicPage(TOptionsForm::TBasicPage::bpMonitorMap));
    TColorComboEx* Combo = Child<TColorComboEx>(QStringLiteral("ColorBox01"));
    // While the dialog is open, Esc closes it and drops its colour, so the page stays unlocked.
    // Return hands the colour to the combo and locks the page.
    FForm->ShowColorDialog(*Combo);
    FForm->ColorDialog()->SetColor(0xFFFF0000);
    Key(FForm->ColorDialog(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->PopupShown());
    EXPECT_FALSE(FForm->TabLocked());
    FForm->ShowColorDialog(*Combo);
    FForm->ColorDialog()->SetColor(0xFFFF0000);
    Key(FForm->ColorDialog(), Qt::Key_Return);
    EXPECT_FALSE(FForm->PopupShown());
    EXPECT_EQ(Combo->Color(), 0xFFFF0000u);
    EXPECT_TRUE(FForm->TabLocked());
    // The first Esc on the window cancels the pending edit. The second, with nothing pending,
    // closes the window.
    Key(FForm.get(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->TabLocked());
    Key(FForm.get(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->isVisible());
}

} // namespace
