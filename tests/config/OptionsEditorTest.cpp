/*
 * Tests the guarded option controls and the options page built from item definitions. The number
 * box, combo box and font combo ignore the wheel, and revert changes made from code, until a mouse
 * press has focused them. Each change the user makes raises OnValueChange once. TOptionsPage
 * builds one row per item of a TOptionsItemList. It shows stored values or defaults, and colours a
 * caption when its stored value differs from the default. It writes to the list only in
 * SetControlToValue. Showing values from code never fires the list's change callback; only edits
 * through the controls do.
 */
#include "config/IniFile.h"
#include "config/OptionsItem.h"
#include "config/forms/GuardedControls.h"
#include "config/forms/OptionsItemEditor.h"
#include "core/Platform.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>

namespace {

// Each test's controls are children of a shown top-level window, so they are visible and receive
// events.
class OptionsEditorTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(600, 400);
        FWindow->show();
    }
    void TearDown() override {
        FWindow.reset();
        TTolvoTest::TearDown();
    }

    // A wheel notch (Delta 120 = up) over the middle of Target, as the page would deliver it.
    static void Wheel(QWidget* Target, int Delta) {
        // The event is sent synchronously with sendEvent, so its effect can be checked on the next
        // line. Its position is given in both local and global coordinates.
        const QPointF Center(Target->width() / 2.0, Target->height() / 2.0);
        QWheelEvent Event(Center, Target->mapToGlobal(Center), QPoint(), QPoint(0, Delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &Event);
    }

    // Only the press is sent, with no release. The tests rely on this to open a combo's list and
    // to mark a control as clicked.
    static void Press(QWidget* Target) {
        const QPointF Center(Target->width() / 2.0, Target->height() / 2.0);
        QMouseEvent Event(QEvent::MouseButtonPress, Center, Target->mapToGlobal(Center), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Event);
    }

    std::unique_ptr<QWidget> FWindow;
};

// Value() is the accepted value and value() is what the spin box shows. Before a click both stay
// at 5, and setValue(8) is reverted without any notification.
TEST_F(OptionsEditorTest, NumberBoxIgnoresTheWheelUntilClicked) {
    auto* Box = new TNumberBoxEx(FWindow.get());
    Box->setRange(0, 10);
    Box->InitValue(5);
    Box->show();
    int Changes = 0;
    Box->OnValueChange = [&Changes] { ++Changes; };

    Wheel(Box, 120);
    EXPECT_EQ(Box->Value(), 5);
    EXPECT_EQ(Box->value(), 5);
    Box->setValue(8); // any other change of an unclicked box is put back
    EXPECT_EQ(Box->value(), 5);
    EXPECT_EQ(Changes, 0);

    Press(Box);
    // Once pressed, one notch up raises 5 to 6 and reports one change.
    Wheel(Box, 120);
    EXPECT_EQ(Box->Value(), 6);
    EXPECT_EQ(Changes, 1);
}

TEST_F(OptionsEditorTest, ComboBoxIgnoresTheWheelAndTakesAChoiceAfterAClick) {
    auto* Combo = new TComboBoxEx(FWindow.get());
    Combo->addItems({QStringLiteral("TypeA"), QStringLiteral("TypeB"), QStringLiteral("TypeC")});
    Combo->InitValue(0);
    Combo->show();
    int Changes = 0;
    Combo->OnValueChange = [&Changes] { ++Changes; };

    // -120 is a notch down, and it is ignored before any click.
    Wheel(Combo, -120);
    EXPECT_EQ(Combo->Value(), 0);
    EXPECT_EQ(Combo->currentIndex(), 0);

    Press(Combo); // opens the list
    EXPECT_TRUE(Combo->FocusedByClick());
    Combo->setCurrentIndex(2); // the user picks the third entry
    Combo->hidePopup();
    EXPECT_EQ(Combo->Value(), 2);
    EXPECT_EQ(Changes, 1);

    // Once the list closed, the wheel is ignored again.
    QApplication::processEvents();
    EXPECT_FALSE(Combo->FocusedByClick());
    Wheel(Combo, 120);
    EXPECT_EQ(Combo->Value(), 2);
    EXPECT_EQ(Combo->currentIndex(), 2);
}

TEST_F(OptionsEditorTest, FontComboIgnoresTheWheelUntilClicked) {
    auto* Combo = new TComboEditEx(FWindow.get());
    Combo->addItems({QStringLiteral("Arial"), QStringLiteral("メイリオ"), QStringLiteral("Noto Sans")});
    Combo->InitValue(QStringLiteral("Arial"));
    Combo->show();
    int Changes = 0;
    Combo->OnValueChange = [&Changes] { ++Changes; };

    Wheel(Combo, -120);
    EXPECT_EQ(Combo->Value(), QStringLiteral("Arial"));
    EXPECT_EQ(Combo->currentText(), QStringLiteral("Arial"));
    // Before a click, even an index set from code is put back to Arial.
    Combo->setCurrentIndex(2);
    EXPECT_EQ(Combo->currentText(), QStringLiteral("Arial"));

    Press(Combo->lineEdit()); // a click into the text
    EXPECT_TRUE(Combo->FocusedByClick());
    Combo->setCurrentIndex(0);
    // From index 0, a notch down moves forward to the next entry. Changes is checked only as at
    // least one, because the index set and the wheel step may each report a change.
    Wheel(Combo, -120);
    EXPECT_EQ(Combo->Value(), QStringLiteral("メイリオ"));
    EXPECT_GE(Changes, 1);
}

// A page of every editor kind.
constexpr std::array<const char*, 9> PageItems = {
    "P,Head,itHeader,,カラー,,",
    "P,Name,itString,既定,名前,名前のヒント,",
    "P,Free,itString,,自由,,",
    "P,IndexFontName,itString,Arial,フォント,,",
    "P,Count,itInteger,200,数,,0\\n1000\\n50",
    "P,Ratio,itSingle,0.7,比,,0\\n1\\n0.05\\n2",
    "P,On,itBoolean,-1,有効,,",
    "P,Kind,itStrList,1,種類,,TypeA\\nTypeB",
    "P,Color,itColor,$FF303030,色,,",
};

// FontList is filled before CreateControls so the font editor lists exactly those two fonts. It is
// cleared in TearDown so later tests do not see it. The layout's stretch is added before the rows,
// and the rows are inserted ahead of it.
class OptionsPageTest : public OptionsEditorTest {
protected:
    void SetUp() override {
        OptionsEditorTest::SetUp();
        FontList = {QStringLiteral("Arial"), QStringLiteral("メイリオ")};
        FIni = std::make_unique<TMemIniFile>();
        FList = std::make_unique<TOptionsItemList>(
            FIni.get(), [this] { ++FChanges; }, QStringLiteral("テスト"));
        // Each definition is a comma-separated line: name, kind, default, caption, hint, and a
        // last field of \n-separated range values or list entries. Boolean -1 is shown checked,
        // the list default 1 is an index, and $FF303030 is read as 0xFF303030.
        FList->AddItems(PageItems);
        auto* Layout = new QVBoxLayout(FWindow.get());
        Layout->addStretch();
        FPage = std::make_unique<TOptionsPage>(*FList, FWindow.get());
        FPage->CreateControls();
    }
    void TearDown() override {
        FPage.reset();
        FList.reset();
        FIni.reset();
        FontList.clear();
        OptionsEditorTest::TearDown();
    }

    // The caption label's text colour is what marks a value as changed.
    QColor CaptionColor(int Index) const {
        return FPage->Editor(Index).CaptionLabel()->palette().color(QPalette::WindowText);
    }

    int FChanges = 0;
    std::unique_ptr<TMemIniFile> FIni;
    std::unique_ptr<TOptionsItemList> FList;
    std::unique_ptr<TOptionsPage> FPage;
};

// The header row is a 20-pixel band in HeaderBandColor with no editor control. Tooltips show the
// default, with single values formatted to two decimals (0.70).
TEST_F(OptionsPageTest, RowsShowValuesHintsAndHeaderBand) {
    auto* HeaderPanel = FPage->Editor(0).Panel();
    ASSERT_NE(HeaderPanel, nullptr);
    EXPECT_EQ(HeaderPanel->palette().color(QPalette::Window), QColor::fromRgba(HeaderBandColor));
    EXPECT_EQ(HeaderPanel->height(), 20);
    EXPECT_EQ(FPage->Editor(0).Control(), nullptr);

    EXPECT_EQ(FPage->Editor(1).HintLabel()->text(), QStringLiteral("名前のヒント"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(FPage->Editor(1).Control())->text(), QStringLiteral("既定"));
    auto* Font = dynamic_cast<TComboEditEx*>(FPage->Editor(3).Control());
    ASSERT_NE(Font, nullptr);
    EXPECT_EQ(Font->count(), 2);
    EXPECT_EQ(Font->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(FPage->Editor(4).Control()->toolTip(), QStringLiteral("初期値: 200"));
    EXPECT_EQ(FPage->Editor(5).Control()->toolTip(), QStringLiteral("初期値: 0.70"));
    auto* Check = qobject_cast<QCheckBox*>(FPage->Editor(6).Control());
    ASSERT_NE(Check, nullptr);
    EXPECT_TRUE(Check->isChecked());
    EXPECT_EQ(Check->text(), QStringLiteral("はい"));

    // Rows stack in item order.
    for (int I = 1; I < FPage->Count(); ++I)
        EXPECT_GE(FPage->Editor(I).Panel()->y(),
                  FPage->Editor(I - 1).Panel()->y() + FPage->Editor(I - 1).Panel()->height())
            << I;
}

// An item with an empty default is never marked. 0.7001 equals the default 0.7 at two decimals, so
// it is not marked. 300 differs from 200, so it is.
TEST_F(OptionsPageTest, CaptionIsBlueOnlyWhileTheStoredValueDiffers) {
    FList->SetString(1, QStringLiteral("changed"));
    FList->SetString(2, QStringLiteral("anything")); // empty default: never marked
    FList->SetSingle(5, 0.7001);                     // same with two decimals
    FList->SetInteger(4, 300);
    FPage->SetValueToControl();
    EXPECT_EQ(CaptionColor(1), QColor::fromRgba(CaptionChangedColor));
    EXPECT_EQ(CaptionColor(2), QColor::fromRgba(CaptionDefaultColor));
    EXPECT_EQ(CaptionColor(5), QColor::fromRgba(CaptionDefaultColor));
    EXPECT_EQ(CaptionColor(4), QColor::fromRgba(CaptionChangedColor));
    EXPECT_EQ(CaptionColor(8), QColor::fromRgba(CaptionDefaultColor));
}

// SetDefaultValueToControl changes only the controls and captions. SetControlToValue writes them
// into the list and calls the applied callback. FChanges stays 0 because both calls are made from
// code, not by the user.
TEST_F(OptionsPageTest, DefaultsAreShownButStoredOnlyWhenApplied) {
    FList->SetString(1, QStringLiteral("changed"));
    FList->SetInteger(4, 300);
    FList->SetBoolean(6, false);
    FList->SetInteger(7, 0);
    FList->SetColor(8, 0xFF0000FF);
    FPage->SetValueToControl();

    FPage->SetDefaultValueToControl();
    for (int I = 1; I < FPage->Count(); ++I)
        EXPECT_EQ(CaptionColor(I), QColor::fromRgba(CaptionDefaultColor)) << I;
    EXPECT_EQ(qobject_cast<QLineEdit*>(FPage->Editor(1).Control())->text(), QStringLiteral("既定"));
    EXPECT_EQ(dynamic_cast<TNumberBoxEx*>(FPage->Editor(4).Control())->value(), 200);
    EXPECT_EQ(qobject_cast<QCheckBox*>(FPage->Editor(6).Control())->text(), QStringLiteral("はい"));
    EXPECT_EQ(dynamic_cast<TComboBoxEx*>(FPage->Editor(7).Control())->currentIndex(), 1);
    // Nothing stored yet.
    EXPECT_EQ(FList->GetString(1), QStringLiteral("changed"));
    EXPECT_EQ(FList->GetInteger(4), 300);
    EXPECT_FALSE(FList->GetBoolean(6));
    EXPECT_EQ(FList->GetInt64(8), 0xFF0000FFLL);

    bool Applied = false;
    FPage->SetOnApplied([&Applied] { Applied = true; });
    FPage->SetControlToValue();
    EXPECT_TRUE(Applied);
    EXPECT_EQ(FList->GetString(1), QStringLiteral("既定"));
    EXPECT_EQ(FList->GetInteger(4), 200);
    EXPECT_TRUE(FList->GetBoolean(6));
    EXPECT_EQ(FList->GetInteger(7), 1);
    EXPECT_EQ(FList->GetInt64(8), 0xFF303030LL);
    EXPECT_EQ(FChanges, 0); // showing values is not a user change
}

// The click and the typed insert each count as one change, yet the stored boolean still reads true
// until SetControlToValue. After apply, the caption of row 1 turns blue because 入力 differs from
// the default 既定.
TEST_F(OptionsPageTest, UserEditsNotifyAndApplyTakesThem) {
    auto* Check = qobject_cast<QCheckBox*>(FPage->Editor(6).Control());
    Check->click();
    EXPECT_EQ(Check->text(), QStringLiteral("いいえ"));
    EXPECT_EQ(FChanges, 1);
    auto* Edit = qobject_cast<QLineEdit*>(FPage->Editor(1).Control());
    Edit->setFocus();
    Edit->selectAll();
    Edit->insert(QStringLiteral("入力")); // as typed: reported through textEdited
    EXPECT_EQ(FChanges, 2);
    EXPECT_TRUE(FList->GetBoolean(6)); // until applied

    FPage->SetControlToValue();
    EXPECT_FALSE(FList->GetBoolean(6));
    EXPECT_EQ(FList->GetString(1), QStringLiteral("入力"));
    EXPECT_EQ(CaptionColor(1), QColor::fromRgba(CaptionChangedColor));

    // Cancel path: unapplied edits go away.
    Edit->setText(QStringLiteral("やめる"));
    FPage->SetValueToControl();
    EXPECT_EQ(Edit->text(), QStringLiteral("入力"));
}

// FreeControls removes every row and leaves only the stretch. CreateControls rebuilds the rows
// from the current stored values, so 350 appears rather than the default 200.
TEST_F(OptionsPageTest, RowsCanBeFreedAndBuiltAgain) {
    FPage->FreeControls();
    for (int I = 0; I < FPage->Count(); ++I)
        EXPECT_FALSE(FPage->Editor(I).HasControl()) << I;
    EXPECT_EQ(FWindow->layout()->count(), 1); // only the closing stretch
    FList->SetInteger(4, 350);
    FPage->CreateControls();
    EXPECT_EQ(FWindow->layout()->count(), FPage->Count() + 1);
    EXPECT_EQ(dynamic_cast<TNumberBoxEx*>(FPage->Editor(4).Control())->value(), 350);
}

} // namespace
