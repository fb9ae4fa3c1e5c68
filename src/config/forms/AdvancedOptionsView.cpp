/*
 * Shows the advanced options: a sideways-scrolling strip of page buttons, one per option list that
 * has a page caption, above a scrolling body where a TOptionsPage builds editors for the chosen
 * list, and a row of save, reset-all, default, cancel and apply buttons. A page button click frees
 * the old page, moves the change callback from the old list to the new one and builds the new
 * controls. The first user change calls ItemChanged, which enables apply and cancel, disables the
 * page buttons and sets FLink.TabLocked. The lock holds until Apply or Cancel. Apply copies the
 * controls into the items, writes the list and the INI file and raises the reload flags.
 */
#include "AdvancedOptionsView.h"

#include "RestartMarks.h"

#include "config/IniFile.h"
#include "config/Options.h"
#include "core/Log.h"
#include "eew/EEWState.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <exception>

namespace {

constexpr int PageButtonWidth = 72;
// Pixels the page strip moves per wheel event (WheelStep) and per arrow button click (ArrowStep).
constexpr int WheelStep = 16;
constexpr int ArrowStep = 96;

QString ExceptionText(const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
}

// The page bar scrolls sideways by a fixed step per wheel notch.
class TWheelSideways final : public QObject {
public:
    // Parented to the area, so it is deleted together with it.
    TWheelSideways(QScrollArea* Area, int Step)
        : QObject(Area)
        , FArea(Area)
        , FStep(Step) {}

protected:
    // Any wheel event moves the strip by one fixed step, whatever its size. The vertical delta is
    // used, or the horizontal one when there is none. A positive delta of 120 moves the scroll
    // value from 50 to 34. Returning true keeps the viewport from handling the event itself.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() != QEvent::Wheel) return false;
        const auto* Wheel = static_cast<QWheelEvent*>(Event);
        const int Delta = Wheel->angleDelta().y() != 0 ? Wheel->angleDelta().y() : Wheel->angleDelta().x();
        QScrollBar* Bar = FArea->horizontalScrollBar();
        Bar->setValue(Bar->value() - (Delta > 0 ? FStep : -FStep));
        return true;
    }

private:
    QScrollArea* FArea;
    int FStep;
};

} // namespace

QToolButton* OptionsButton(QWidget* Parent, const QString& Name, const QString& Text, const QString& Hint) {
    auto* B = new QToolButton(Parent);
    B->setObjectName(Name);
    B->setText(Text);
    B->setToolTip(Hint);
    B->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return B;
}

// Tells the EEW control, EEW JSON and audio code to reload their options. Both Apply and ResetAll
// call it after values change.
void RaiseReloadFlags() {
    RequestEEWCtrlOptionsReload();
    ReloadEEWJsonOptions = true;
    RequestAudioOptionsReload();
}

TAdvancedOptionsView::TAdvancedOptionsView(TOptions& Options, TOptionsWindowLink& Link, QWidget* Parent)
    : QWidget(Parent)
    , FOptions(Options)
    , FLink(Link) {
    setObjectName(QStringLiteral("AdvancedView"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto* Bar = new QWidget(this);
    BuildMenuBar(Bar);
    Layout->addWidget(Bar);

    FBody = new QScrollArea(this);
    FBody->setObjectName(QStringLiteral("AdvancedBody"));
    FBody->setWidgetResizable(true);
    FBody->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FBodyContent = new QWidget(FBody);
    auto* Rows = new QVBoxLayout(FBodyContent);
    Rows->setContentsMargins(0, 0, 0, 0);
    Rows->setSpacing(0);
    // The stretch takes the height the page's rows leave over.
    Rows->addStretch(1);
    FBody->setWidget(FBodyContent);
    Layout->addWidget(FBody, 1);

    auto* Buttons = new QWidget(this);
    auto* ButtonLayout = new QHBoxLayout(Buttons);
    ButtonLayout->setContentsMargins(8, 4, 8, 4);
    FSaveButton = OptionsButton(Buttons, QStringLiteral("SpeedButton1"), QStringLiteral("保存"),
                                QStringLiteral("設定をファイルに保存"));
    FResetAllButton = OptionsButton(Buttons, QStringLiteral("SpeedButton2"), QStringLiteral("すべて初期化"),
                                    QStringLiteral("すべての設定項目を初期値に戻す"));
    FAniIndicator = new QProgressBar(Buttons);
    FAniIndicator->setObjectName(QStringLiteral("AniIndicator1"));
    FAniIndicator->setRange(0, 0); // busy, no progress figure
    FAniIndicator->setFixedWidth(80);
    FAniIndicator->setTextVisible(false);
    FAniIndicator->hide();
    FDefaultButton = OptionsButton(Buttons, QStringLiteral("AdvancedDefaultButton"), QStringLiteral("初期値"),
                                   QStringLiteral("初期値に戻す"));
    FCancelButton = OptionsButton(Buttons, QStringLiteral("AdvancedCancelButton"), QStringLiteral("取り消し"),
                                  QStringLiteral("取り消し"));
    FApplyButton = OptionsButton(Buttons, QStringLiteral("AdvancedApplyButton"), QStringLiteral("確定"),
                                 QStringLiteral("確定"));
    ButtonLayout->addWidget(FSaveButton);
    ButtonLayout->addWidget(FResetAllButton);
    ButtonLayout->addStretch(1);
    ButtonLayout->addWidget(FAniIndicator);
    ButtonLayout->addWidget(FDefaultButton);
    ButtonLayout->addWidget(FCancelButton);
    ButtonLayout->addWidget(FApplyButton);
    Layout->addWidget(Buttons);

    connect(FApplyButton, &QToolButton::clicked, this, [this] { Apply(); });
    connect(FCancelButton, &QToolButton::clicked, this, [this] { Cancel(); });
    connect(FDefaultButton, &QToolButton::clicked, this, [this] { Defaults(); });
    connect(FSaveButton, &QToolButton::clicked, this, [this] { Save(); });
    connect(FResetAllButton, &QToolButton::clicked, this, [this] { ResetAll(); });
    // Starts with nothing to apply or cancel and the tab unlocked. The default button waits for a
    // page, since Defaults does nothing without FPage.
    SetEditButtons(false);
    FDefaultButton->setEnabled(false);
}

// The page goes first, because its editors work on the current list's items. Each list then loses
// its OnChange, so no list calls back into this destroyed view through the captured this.
// Exceptions are logged rather than let out of the destructor.
TAdvancedOptionsView::~TAdvancedOptionsView() {
    try {
        FPage.reset();
        for (TOptionsItemList* List : FOptions.FClassList)
            List->SetOnChange({});
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptions.Destroy(ButtonList)"), ExceptionText(E));
    }
}

void TAdvancedOptionsView::BuildMenuBar(QWidget* Bar) {
    auto* Layout = new QHBoxLayout(Bar);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto* Left = OptionsButton(Bar, QStringLiteral("SpeedButton17"), QStringLiteral("◀"), QString());
    auto* Right = OptionsButton(Bar, QStringLiteral("SpeedButton18"), QStringLiteral("▶"), QString());
    FMenuBase = new QScrollArea(Bar);
    FMenuBase->setObjectName(QStringLiteral("AdVancedMenuBar"));
    FMenuBase->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMenuBase->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMenuBase->setFrameShape(QFrame::NoFrame);
    FMenuBase->setFixedHeight(34);
    auto* Strip = new QWidget(FMenuBase);
    auto* StripLayout = new QHBoxLayout(Strip);
    StripLayout->setContentsMargins(0, 0, 0, 0);
    StripLayout->setSpacing(1);
    FButtonGroup = new QButtonGroup(this);
    FButtonGroup->setExclusive(true);
    for (int I = 0; I < static_cast<int>(FOptions.FClassList.size()); ++I) {
        const TOptionsListInfo& Info = OptionsLists[static_cast<std::size_t>(I)];
        const QString Caption = QString::fromUtf8(Info.PageCaption);
        if (Caption.isEmpty() || (Info.DebugPageOnly && !FOptions.FDebug)) continue;
        auto* B = OptionsButton(Strip, QStringLiteral("PageButton%1").arg(I), Caption,
                                QStringLiteral("マウスホイールで左右にスクロール"));
        B->setCheckable(true);
        B->setFixedWidth(PageButtonWidth);
        QFont F = B->font();
        // 11 pixels at 96 dpi, given in points: 8.25.
        F.setPointSizeF(11 * 72.0 / 96.0);
        B->setFont(F);
        B->setProperty("ListIndex", I);
        FButtonGroup->addButton(B);
        connect(B, &QToolButton::clicked, this, [this, I] { PageButtonClick(I); });
        StripLayout->addWidget(B);
        FButtonList.push_back(B);
    }
    FMenuBase->setWidget(Strip);
    FMenuBase->viewport()->installEventFilter(new TWheelSideways(FMenuBase, WheelStep));
    QScrollBar* Scroll = FMenuBase->horizontalScrollBar();
    // The scroll bar clamps the value to its range, so repeated clicks stop at either end.
    connect(Left, &QToolButton::clicked, this, [Scroll] { Scroll->setValue(Scroll->value() - ArrowStep); });
    connect(Right, &QToolButton::clicked, this, [Scroll] { Scroll->setValue(Scroll->value() + ArrowStep); });
    Layout->addWidget(Left);
    Layout->addWidget(FMenuBase, 1);
    Layout->addWidget(Right);
}

// Returns the first button whose text equals Caption exactly, or nullptr.
QToolButton* TAdvancedOptionsView::PageButton(const QString& Caption) const {
    for (QToolButton* B : FButtonList)
        if (B->text() == Caption) return B;
    return nullptr;
}

bool TAdvancedOptionsView::PageButtonClick(int ClassIndex) {
    // While edits are pending, the click only puts the checked state back on the shown page's
    // button and reports false.
    if (FLink.TabLocked) {
        // The pressed button stays the one of the shown page.
        for (QToolButton* B : FButtonList)
            B->setChecked(B->property("ListIndex").toInt() == FCurrentIndex);
        return false;
    }
    if (ClassIndex < 0 || ClassIndex >= static_cast<int>(FOptions.FClassList.size())) return false;
    FAniIndicator->show();
    // Lets the busy indicator paint before the control build. User input stays queued, so clicks
    // made during the build are not handled in the middle of it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (FPage) {
        FPage->FreeControls();
        FPage.reset();
    }
    // Only the shown list may reach ItemChanged, so the old list's callback is cleared before the
    // new one is set.
    if (FCurrentItemList) FCurrentItemList->SetOnChange({});
    FCurrentIndex = ClassIndex;
    FCurrentItemList = FOptions.FClassList[static_cast<std::size_t>(ClassIndex)];
    FCurrentItemList->SetOnChange([this] { ItemChanged(); });
    FPage = std::make_unique<TOptionsPage>(*FCurrentItemList, FBodyContent);
    FPage->CreateControls();
    FBody->verticalScrollBar()->setValue(0);
    for (QToolButton* B : FButtonList)
        if (B->property("ListIndex").toInt() == ClassIndex) B->setChecked(true);
    FDefaultButton->setEnabled(true);
    FAniIndicator->hide();
    return true;
}

// Editing enables apply and cancel, disables every page button and locks the tab. False reverses
// all three.
void TAdvancedOptionsView::SetEditButtons(bool Editing) {
    FApplyButton->setEnabled(Editing);
    FCancelButton->setEnabled(Editing);
    for (QToolButton* B : FButtonList)
        B->setEnabled(!Editing);
    FLink.TabLocked = Editing;
}

void TAdvancedOptionsView::ItemChanged() {
    SetEditButtons(true);
}

bool TAdvancedOptionsView::Apply() {
    // With no page, or with apply disabled because nothing changed, nothing is applied.
    if (!FPage || !FApplyButton->isEnabled()) return false;
    try {
        QString Refusal;
        // A refused validation is logged and shown. The view stays in its edit state so the user
        // can correct the controls.
        if (!FPage->ValidateControls(Refusal)) {
            AddLog(TLogType::ltInfo, QStringLiteral("TOptions.Apply"), Refusal);
            if (FLink.Message) FLink.Message(Refusal);
            return false;
        }
        // Which restart-marked options the apply changes.
        QStringList Restart;
        // Snapshot of each editor's value before the controls are copied in, compared afterwards.
        // If a restart-marked editor goes from 5 to 6, its caption is listed.
        std::vector<TOptionValue> Before;
        for (int I = 0; I < FPage->Count(); ++I)
            Before.push_back(FPage->Editor(I).Item().Value());
        FPage->SetControlToValue();
        for (int I = 0; I < FPage->Count(); ++I)
            if (FPage->Editor(I).RestartMark() &&
                FPage->Editor(I).Item().Value() != Before[static_cast<std::size_t>(I)])
                Restart << FPage->Editor(I).Item().Caption();
        SetEditButtons(false);
        // The list is written into the INI object first, then the INI object is asked to update
        // its file.
        FCurrentItemList->WriteIni();
        if (FOptions.FIni) FOptions.FIni->UpdateFile();
        RaiseReloadFlags();
        if (FLink.Applied) FLink.Applied(*FCurrentItemList);
        if (!Restart.isEmpty() && FLink.Message)
            FLink.Message(QStringLiteral("次の設定は Tolvo の再起動後に有効になります。\n") +
                          Restart.join(u'\n'));
        return true;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptions.Apply"), ExceptionText(E));
        return false;
    }
}

// Throws away the edits by reloading the controls from the items' values, then unlocks the tab.
void TAdvancedOptionsView::Cancel() {
    if (!FPage || !FCancelButton->isEnabled()) return;
    FPage->SetValueToControl();
    SetEditButtons(false);
}

// Puts the defaults into the controls only; the items keep their values until Apply. The state set
// here matches SetEditButtons(true).
void TAdvancedOptionsView::Defaults() {
    if (!FPage) return;
    FPage->SetDefaultValueToControl();
    FApplyButton->setEnabled(true);
    FCancelButton->setEnabled(true);
    for (QToolButton* B : FButtonList)
        B->setEnabled(false);
    FLink.TabLocked = true;
}

void TAdvancedOptionsView::Save() {
    // Ignored while edits are pending.
    if (FLink.TabLocked) return;
    FOptions.WriteAll();
}

void TAdvancedOptionsView::ResetAll() {
    if (FLink.TabLocked) return;
    // Without a Confirm callback nothing is reset. ClearAll works on every list, so the shown page
    // is refreshed and Applied is reported for each list.
    if (!FLink.Confirm ||
        !FLink.Confirm(QStringLiteral("すべての設定を初期値に戻しますか？ 後で取り消すことはできません。")))
        return;
    FOptions.ClearAll();
    if (FPage) FPage->SetValueToControl();
    RaiseReloadFlags();
    for (TOptionsItemList* List : FOptions.FClassList)
        if (FLink.Applied) FLink.Applied(*List);
}
