/*
 * Builds and runs the options window: a title over two stacked views, the basic one with five page
 * buttons over four scrolled pages (both map buttons share the fourth) and the advanced one, plus
 * a dimmed overlay holding the colour dialog. Each basic page has a Load step filling controls
 * from option lists and an Apply step writing them back; FLoading keeps signals raised during a
 * load from counting as edits. The first user edit calls CtrlOnChange, which sets FLink.TabLocked
 * and disables page switching until apply or cancel clears it. Apply writes all options, raises
 * reload flags and reports each touched list through FLink.Applied.
 */
#include "OptionsForm.h"

#include "ColorComboEx.h"
#include "ColorDialogForm.h"
#include "GuardedControls.h"
#include "LocationPicker.h"
#include "RestartMarks.h"

#include "config/IniFile.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/EEWTypes.h"
#include "core/Log.h"
#include "core/ReferenceData.h"
#include "core/ShindoText.h"
#include "eew/EEWState.h"
#include "map/MapLayer.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <exception>

namespace {

constexpr int SlotCount = TOptionsNotification::SlotCount;
// The slot order matters elsewhere: ShowThreshold hides the threshold for slots 0, 1 and 5, and
// SampleNotification picks its random values by slot + 1.
const char16_t* const LevelNames[SlotCount] = {u"現在地に警報",     u"任意エリアに警報",
                                               u"現在地の予想震度", u"任意エリアの最大震度",
                                               u"マグニチュード",   u"その他の緊急地震速報"};
// The announcement items in the order the notification thread numbers them (TNotifyInfo.Test).
const char16_t* const AnnouncementItems[] = {
    u"警報音",           u"通知音", u"報番号",   u"震央名",   u"マグニチュード", u"最大震度",
    u"現在地の予想震度", u"深さ",   u"猶予時間", u"状況情報", u"ユーザー音源1",  u"ユーザー音源2"};
// Indexed by the TBasicPage value; five names serve four stacked pages because both map pages
// share one.
const char16_t* const PageNames[] = {u"一般", u"現在地", u"EEW通知", u"モニタ地図", u"震度地図"};
// GridHeadings gives each grid row's heading and GridKeys, in the same order, that row's option
// key, which ApplyLocationPage uses to look up ranges.
const char16_t* const GridHeadings[] = {u"緯度",     u"経度",     u"エリア名",  u"エリアコード",
                                        u"都道府県", u"市区町村", u"地盤増幅率"};
const char* const GridKeys[] = {"Latitude",   "Longitude", "AreaName", "AreaCode",
                                "Prefecture", "City",      "AmpFactor"};
// This is the two characters backslash and n, not a line break; stored notification lists are
// split and joined with it.
const QLatin1String ListSeparator("\\n");

QString ExceptionText(const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
}

// A linear search by key; a missing key is logged and yields null, and every caller here skips a
// null item.
TOptionsItem* FindItem(TOptionsItemList& List, const QString& Key) {
    for (int I = 0; I < List.Count(); ++I)
        if (List.Item(I)->KeyName() == Key) return List.Item(I);
    AddErrorLog(QStringLiteral("TOptionsForm"), QStringLiteral("no option %1").arg(Key));
    return nullptr;
}

QString CheckText(bool Checked) {
    return Checked ? QStringLiteral("はい") : QStringLiteral("いいえ");
}

// A number typed into a text field, checked against its option's range: false with the message the
// user sees when it is no number or out of range.
bool ReadNumber(const TOptionsItem& Item, const QString& Text, double& Value, QString& Message) {
    // The text is trimmed and the range test is inclusive: with a range of 0 .. 10, " 5 " passes
    // as 5, while "12" and "abc" fail with the message filled in.
    bool Ok = false;
    Value = Text.trimmed().toDouble(&Ok);
    if (Ok && (!Item.HasRange() || (Value >= Item.Min() && Value <= Item.Max()))) return true;
    Message =
        Item.HasRange()
            ? QStringLiteral("「%1」には %2 から %3 までの数値を入力してください（入力: %4）。")
                  .arg(Item.Caption(), QString::number(Item.Min()), QString::number(Item.Max()), Text)
            : QStringLiteral("「%1」には数値を入力してください（入力: %2）。").arg(Item.Caption(), Text);
    return false;
}

// The items of a notification list option, one per announcement item.
QStringList SplitList(const QString& Value) {
    // Parts are trimmed and blank parts dropped, so a value ending in the separator or an empty
    // value adds no empty items.
    QStringList Items;
    for (const QString& Part : Value.split(ListSeparator))
        if (!Part.trimmed().isEmpty()) Items << Part.trimmed();
    return Items;
}

} // namespace

TOptionsForm::TOptionsForm(TOptions& Options, QWidget* Parent)
    : QWidget(Parent)
    , FOptions(Options) {
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("設定"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Returns 0 .. N − 1 from the global generator, and 0 when N is not positive, so the sample
    // code can call it with any count.
    Random = [](int N) { return N > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(N)) : 0; };
    // FLink is also passed to the advanced view, so both views report messages and confirmations
    // through these two dialogs; Confirm is true only for Yes, and Cancel is the default button.
    FLink.Message = [this](const QString& Text) {
        QMessageBox::information(this, QStringLiteral("Tolvo"), Text);
    };
    FLink.Confirm = [this](const QString& Text) {
        return QMessageBox::question(this, QStringLiteral("Tolvo"), Text,
                                     QMessageBox::Yes | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Yes;
    };

    auto* Root = new QVBoxLayout(this);
    Root->setContentsMargins(0, 0, 0, 0);
    Root->setSpacing(0);
    FTitle = new QLabel(this);
    FTitle->setObjectName(QStringLiteral("TitleLabel"));
    FTitle->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; padding: 6px 10px;"));
    Root->addWidget(FTitle);
    FViews = new QStackedWidget(this);
    FViews->addWidget(BuildBasicView());
    FAdvanced = new TAdvancedOptionsView(FOptions, FLink, FViews);
    FViews->addWidget(FAdvanced);
    Root->addWidget(FViews, 1);

    // Load the pages once; the map page loads whenever one of its buttons is pressed.
    LoadGeneralPage(false);
    // Each Load call sets and clears FLoading itself, so filling the controls here does not enter
    // the edit state.
    LoadLocationPage(false);
    // The level box starts on the last slot and its controls are filled from that slot's stored
    // options.
    FLevelBox->setCurrentIndex(SlotCount - 1);
    SetNotificationOptions(SlotCount - 1);
    // The test event group stays hidden until the first sample notification starts an event.
    FTestGroup->hide();
    FViews->setCurrentIndex(0);
    SelectBasicPage(TBasicPage::bpGeneral);
    // The apply and cancel buttons are created enabled; clearing the edit state here starts them
    // disabled and unlocks the page bar.
    ClearEditState();
    setFixedSize(760, 640);

    // The overlay layer with the colour dialog; a click beside the dialog closes it.
    FPopupBase = new QWidget(this);
    FPopupBase->setObjectName(QStringLiteral("LayoutForPopupBase"));
    FPopupBase->setAttribute(Qt::WA_StyledBackground);
    FPopupBase->setStyleSheet(QStringLiteral("#LayoutForPopupBase { background: rgba(0, 0, 0, 60); }"));
    FPopupBase->setGeometry(rect());
    FPopupBase->installEventFilter(this);
    FColorDialog = new TColorDialogForm(FPopupBase);
    FColorDialog->OnClose = [this] { HidePopup(); };
    FPopupBase->hide();
    // Colour combos open this form's dialog through the shared chooser; the destructor resets it
    // so the lambda holding this form is not called after it is gone.
    SetColorChooser([this](TColorComboEx& Combo) { ShowColorDialog(Combo); });
}

TOptionsForm::~TOptionsForm() {
    SetColorChooser({});
}

void TOptionsForm::ShowColorDialog(TColorComboEx& Combo) {
    if (AppTerminating) return;
    FPopupBase->setGeometry(rect());
    FPopupBase->show();
    FPopupBase->raise();
    // The dialog is centred in the form; the QPointer lets a colour chosen after the combo was
    // destroyed be dropped instead of reaching a deleted widget.
    FColorDialog->move((width() - FColorDialog->width()) / 2, (height() - FColorDialog->height()) / 2);
    QPointer<TColorComboEx> Target(&Combo);
    FColorDialog->ColorEvent = [Target](TAlphaColor Color) {
        if (Target) Target->SetColor(Color);
    };
    FColorDialog->SetOrgColor(Combo.Color());
    FColorDialog->show();
}

void TOptionsForm::HidePopup() {
    try {
        if (AppTerminating) return;
        FPopupBase->hide();
        // Clearing ColorEvent stops a later colour from the dialog reaching the combo that opened
        // it last time.
        FColorDialog->ColorEvent = nullptr;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("HidePopup;"), ExceptionText(E));
    }
}

bool TOptionsForm::PopupShown() const {
    return FPopupBase->isVisible();
}

// ---- Views and page bar

QWidget* TOptionsForm::BuildBasicView() {
    auto* View = new QWidget(this);
    View->setObjectName(QStringLiteral("BasicView"));
    auto* Layout = new QVBoxLayout(View);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    FBasicBar = new QWidget(View);
    FBasicBar->setObjectName(QStringLiteral("HorzScrollBox1"));
    auto* BarLayout = new QHBoxLayout(FBasicBar);
    BarLayout->setContentsMargins(8, 2, 8, 2);
    // The button group makes the five page buttons exclusive; the loop index is cast straight to
    // TBasicPage, so the button order must match the enum and PageNames.
    auto* Group = new QButtonGroup(View);
    for (int I = 0; I < 5; ++I) {
        auto* B = OptionsButton(FBasicBar, QStringLiteral("BasicPageButton%1").arg(I),
                                QString::fromUtf16(PageNames[I]), QString());
        B->setCheckable(true);
        B->setMinimumWidth(84);
        Group->addButton(B);
        connect(B, &QToolButton::clicked, this, [this, I] { SelectBasicPage(static_cast<TBasicPage>(I)); });
        BarLayout->addWidget(B);
        FPageButtons.push_back(B);
    }
    BarLayout->addStretch(1);
    Layout->addWidget(FBasicBar);

    FBasicPages = new QStackedWidget(View);
    // Stacked indexes 0 .. 3 follow this list; SelectBasicPage maps both map page values to index
    // 3.
    for (QWidget* Page : {BuildGeneralPage(), BuildLocationPage(), BuildNotificationPage(), BuildMapPage()}) {
        auto* Scroll = new QScrollArea(FBasicPages);
        Scroll->setWidgetResizable(true);
        Scroll->setFrameShape(QFrame::NoFrame);
        Scroll->setWidget(Page);
        FBasicPages->addWidget(Scroll);
    }
    Layout->addWidget(FBasicPages, 1);

    auto* Buttons = new QWidget(View);
    auto* ButtonLayout = new QHBoxLayout(Buttons);
    ButtonLayout->setContentsMargins(8, 4, 8, 4);
    ButtonLayout->addStretch(1);
    FBasicDefaultButton = OptionsButton(Buttons, QStringLiteral("BasicDefaultButton"),
                                        QStringLiteral("初期値"), QStringLiteral("初期値に戻す"));
    FBasicCancelButton = OptionsButton(Buttons, QStringLiteral("BasicCancelButton"),
                                       QStringLiteral("取り消し"), QStringLiteral("取り消し"));
    FBasicApplyButton = OptionsButton(Buttons, QStringLiteral("BasicApplyButton"), QStringLiteral("確定"),
                                      QStringLiteral("確定"));
    ButtonLayout->addWidget(FBasicDefaultButton);
    ButtonLayout->addWidget(FBasicCancelButton);
    ButtonLayout->addWidget(FBasicApplyButton);
    connect(FBasicApplyButton, &QToolButton::clicked, this, [this] { BasicApply(); });
    connect(FBasicCancelButton, &QToolButton::clicked, this, [this] { BasicCancel(); });
    connect(FBasicDefaultButton, &QToolButton::clicked, this, [this] { BasicDefaults(); });
    Layout->addWidget(Buttons);
    return View;
}

void TOptionsForm::ShowBasic() {
    // While an edit is pending the current view is kept, but the window is still shown and raised.
    if (!FLink.TabLocked) {
        FViews->setCurrentIndex(0);
        SetTitle();
    }
    show();
    raise();
    activateWindow();
}

void TOptionsForm::ShowAdvanced() {
    if (!FLink.TabLocked) {
        FViews->setCurrentIndex(1);
        // The first visit shows the first page.
        if (!FAdvanced->CurrentList() && !FAdvanced->PageButtons().empty())
            FAdvanced->PageButtonClick(FAdvanced->PageButtons().front()->property("ListIndex").toInt());
        SetTitle();
    }
    show();
    raise();
    activateWindow();
}

bool TOptionsForm::IsAdvancedView() const {
    return FViews->currentIndex() == 1;
}

QString TOptionsForm::TitleText() const {
    return FTitle->text();
}

void TOptionsForm::SetTitle() {
    // For the location page the title reads 基本的な設定 > 現在地; the advanced view has one fixed title.
    FTitle->setText(IsAdvancedView() ? QStringLiteral("詳細な設定")
                                     : QStringLiteral("基本的な設定 > ") +
                                           QString::fromUtf16(PageNames[static_cast<int>(FPage)]));
}

bool TOptionsForm::SelectBasicPage(TBasicPage Page) {
    // When locked, the exclusive group has already checked the clicked button, so the current
    // page's button is checked again and the switch is refused.
    if (FLink.TabLocked) {
        FPageButtons[static_cast<std::size_t>(FPage)]->setChecked(true);
        return false;
    }
    FPage = Page;
    FPageButtons[static_cast<std::size_t>(Page)]->setChecked(true);
    const int Index = static_cast<int>(Page);
    // Values 3 and 4 both land on stacked page 3; FIsIntMap records which map list that page
    // edits, and the page is reloaded from that list.
    FBasicPages->setCurrentIndex(std::min(Index, 3));
    if (Page == TBasicPage::bpMonitorMap || Page == TBasicPage::bpIntMap) {
        FIsIntMap = Page == TBasicPage::bpIntMap;
        LoadMapPage(false);
    }
    SetTitle();
    return true;
}

void TOptionsForm::CtrlOnChange() {
    // Changes made while loading are ignored; a real edit locks the page bar and level box so it
    // cannot be carried onto another page or slot before apply or cancel.
    if (FLoading) return;
    FLink.TabLocked = true;
    FBasicCancelButton->setEnabled(true);
    FBasicApplyButton->setEnabled(true);
    FBasicBar->setEnabled(false);
    FLevelBox->setEnabled(false);
}

void TOptionsForm::ClearEditState() {
    FLink.TabLocked = false;
    FBasicCancelButton->setEnabled(false);
    FBasicApplyButton->setEnabled(false);
    FBasicBar->setEnabled(true);
    FLevelBox->setEnabled(true);
}

bool TOptionsForm::BasicApply() {
    // The button's enabled state marks a pending edit, so an Enter key with nothing edited does
    // nothing.
    if (!FBasicApplyButton->isEnabled()) return false;
    std::vector<TOptionsItemList*> Touched;
    switch (FPage) {
    case TBasicPage::bpGeneral:
        ApplyGeneralPage();
        // The general page edits options from these seven lists, so each is reported as applied.
        Touched = {FOptions.FOptionsEEW.get(),      FOptions.FOptionsKyoshinAdvanced.get(),
                   FOptions.FOptionsLocation.get(), FOptions.FOptionsLabelOnMap.get(),
                   FOptions.FOptionsNonUI.get(),    FOptions.FOptionsBasic.get(),
                   FOptions.FOptionsShindo.get()};
        break;
    case TBasicPage::bpLocation:
        // The location and map pages can refuse; returning here keeps the edit state and writes
        // nothing.
        if (!ApplyLocationPage()) return false;
        Touched = {FOptions.FOptionsLocation.get()};
        break;
    case TBasicPage::bpNotification:
        NotificationApply();
        Touched = {FOptions.FOptionsNotification.get()};
        break;
    case TBasicPage::bpMonitorMap:
    case TBasicPage::bpIntMap:
        if (!ApplyMapPage()) return false;
        Touched = {&MapList()};
        break;
    }
    // Options are written before the edit state is cleared and before listeners are told, so
    // FLink.Applied sees stored values.
    FOptions.WriteAll();
    ClearEditState();
    // The threads holding copies of these options take them again, as after an advanced apply.
    RaiseReloadFlags();
    if (FLink.Applied)
        for (TOptionsItemList* List : Touched)
            FLink.Applied(*List);
    return true;
}

void TOptionsForm::BasicCancel() {
    // Cancel reloads the stored values of the current page only; on the notification page that is
    // the slot still shown in the level box.
    if (!FBasicCancelButton->isEnabled()) return;
    switch (FPage) {
    case TBasicPage::bpGeneral:
        LoadGeneralPage(false);
        break;
    case TBasicPage::bpLocation:
        LoadLocationPage(false);
        break;
    case TBasicPage::bpNotification:
        SetNotificationOptions(Slot());
        break;
    case TBasicPage::bpMonitorMap:
    case TBasicPage::bpIntMap:
        LoadMapPage(false);
        break;
    }
    ClearEditState();
}

void TOptionsForm::BasicDefaults() {
    // Defaults are only put into the controls; CtrlOnChange then leaves them pending until the
    // user applies or cancels.
    switch (FPage) {
    case TBasicPage::bpGeneral:
        LoadGeneralPage(true);
        break;
    case TBasicPage::bpLocation:
        LoadLocationPage(true);
        break;
    case TBasicPage::bpNotification:
        NotificationDefault();
        break;
    case TBasicPage::bpMonitorMap:
    case TBasicPage::bpIntMap:
        LoadMapPage(true);
        break;
    }
    CtrlOnChange();
}

void TOptionsForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The form reopens at the position saved by hideEvent, and each hide writes every option list
    // to store that position.
    move(FOptions.FOptionsNonUI->OptionsFormLeft(), FOptions.FOptionsNonUI->OptionsFormTop());
    SetTitle();
}

void TOptionsForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    FOptions.FOptionsNonUI->SetOptionsFormLeft(x());
    FOptions.FOptionsNonUI->SetOptionsFormTop(y());
    FOptions.WriteAll();
}

// ---- General page

QCheckBox* TOptionsForm::NewCheck(QWidget* Parent, const QString& Name) {
    // The clicked signal comes only from user clicks, not from setChecked, so the Load steps set
    // the yes/no text themselves.
    auto* Box = new QCheckBox(CheckText(false), Parent);
    Box->setObjectName(Name);
    connect(Box, &QCheckBox::clicked, this, [this, Box](bool Checked) {
        Box->setText(CheckText(Checked));
        CtrlOnChange();
    });
    return Box;
}

QWidget* TOptionsForm::BuildGeneralPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("GeneralPage"));
    auto* Layout = new QVBoxLayout(Page);
    const struct {
        const char16_t* Group;
        const char16_t* Label;
        TOptionsItemList* List;
        const char* Key;
        int SpinMax; // 0: a check box; else a spin box whose upper end this is (the option's range may be
                     // narrower)
    } Rows[] = {
        {u"緊急地震速報の通知", u"緊急地震速報受信時にスリープ解除する", FOptions.FOptionsEEW.get(), "Wakeup",
         0},
        {u"強震モニタの通知", u"微小地震検知時にウィンドウ表示する", FOptions.FOptionsKyoshinAdvanced.get(),
         "PopupMainWindow", 0},
        {nullptr, u"微小地震検知時にスリープ解除する", FOptions.FOptionsKyoshinAdvanced.get(), "Wakeup", 0},
        {nullptr, u"微小地震検知時にサウンド通知する", FOptions.FOptionsKyoshinAdvanced.get(), "AudioOut", 0},
        {u"緊急地震速報の表示", u"地図上に現在地マーカーを表示する", FOptions.FOptionsLocation.get(),
         "DrawOnMap", 0},
        {nullptr, u"地図上に地名を表示する", FOptions.FOptionsLabelOnMap.get(), "Enabled", 0},
        {nullptr, u"オーディオをメインスレッドで実行する", FOptions.FOptionsNonUI.get(), "AudioInMainThread",
         0},
        {nullptr, u"内部時計をUTCベースにする (Windows)", FOptions.FOptionsBasic.get(), "UTCEnabled", 0},
        {u"震度表示", u"最小震度", FOptions.FOptionsShindo.get(), "MinShindoInBox", 4},
        {nullptr, u"ノイズ低減", FOptions.FOptionsShindo.get(), "NoiseReduction", 0},
        {nullptr, u"表示数", FOptions.FOptionsShindo.get(), "ItemCount", 8},
        {u"その他", u"すべてのEEWでウィンドウ表示する", FOptions.FOptionsEEW.get(), "PopupInAllEEW", 0},
        {nullptr, u"すべてのEEWでサウンド通知する", FOptions.FOptionsEEW.get(), "SoundInAllEEW", 0},
        {nullptr, u"すべてのEEWでYoutube自動再生する", FOptions.FOptionsEEW.get(), "AutoPlayInAllEEW", 0},
        {nullptr, u"S波の到達円内部を塗りつぶす", FOptions.FOptionsEEW.get(), "SWaveFill", 0},
        {nullptr, u"P波の到達円内部を塗りつぶす", FOptions.FOptionsEEW.get(), "PWaveFill", 0},
        {nullptr, u"Edge Browserを使用する (Windows)", FOptions.FOptionsNonUI.get(), "UseEdgeBrowser", 0},
    };
    QGridLayout* Grid = nullptr;
    int Row = 0;
    // Counts down the first three rows of the その他 group, which get the tooltip: PopupInAllEEW,
    // SoundInAllEEW and AutoPlayInAllEEW, but not SWaveFill.
    int OtherRows = 0;
    for (const auto& R : Rows) {
        if (R.Group) {
            auto* Box = new QGroupBox(QString::fromUtf16(R.Group), Page);
            Grid = new QGridLayout(Box);
            Grid->setColumnStretch(0, 1);
            Layout->addWidget(Box);
            Row = 0;
            OtherRows = QString::fromUtf16(R.Group) == QStringLiteral("その他") ? 3 : 0;
        }
        // A missing option is skipped without taking a grid row; rows before any group heading
        // would also be skipped because Grid is still null.
        TOptionsItem* Item = FindItem(*R.List, QString::fromLatin1(R.Key));
        if (!Item || !Grid) continue;
        QString Label = QString::fromUtf16(R.Label);
        if (NeedsRestart(Item->Section(), Item->KeyName())) Label += RestartMarkText();
        auto* Caption = new QLabel(Label, Page);
        if (OtherRows > 0) {
            Caption->setToolTip(QStringLiteral("「いいえ」の場合は［EEW通知］の設定によります"));
            --OtherRows;
        }
        Grid->addWidget(Caption, Row, 0);
        // Each editor is named after its option, as section, dot and key.
        const QString Name = Item->Section() + QLatin1Char('.') + Item->KeyName();
        if (R.SpinMax == 0) {
            QCheckBox* Check = NewCheck(Page, Name);
            Grid->addWidget(Check, Row, 1);
            FGeneralChecks.push_back({Check, Item});
        } else {
            auto* Box = new TNumberBoxEx(Page);
            Box->setObjectName(Name);
            Box->setDecimals(0);
            // Never more than the option accepts: a larger value would be dropped at the next start.
            const double Max = Item->HasRange() ? std::min<double>(R.SpinMax, Item->Max()) : R.SpinMax;
            Box->setRange(Item->HasRange() ? Item->Min() : 0, Max);
            Box->setSingleStep(1);
            Box->OnValueChange = [this] { CtrlOnChange(); };
            Grid->addWidget(Box, Row, 1);
            FGeneralNumbers.push_back({Box, Item});
        }
        ++Row;
    }
    Layout->addStretch(1);
    return Page;
}

void TOptionsForm::LoadGeneralPage(bool Defaults) {
    FLoading = true;
    for (const TCheckBinding& B : FGeneralChecks) {
        // Defaults picks each option's default value instead of its stored one, for the defaults
        // button.
        const bool On = OptionToBoolean(Defaults ? B.Item->DefaultValue() : B.Item->Value());
        B.Box->setChecked(On);
        B.Box->setText(CheckText(On));
    }
    for (const TNumberBinding& B : FGeneralNumbers)
        B.Box->InitValue(OptionToInteger(Defaults ? B.Item->DefaultValue() : B.Item->Value()));
    FLoading = false;
}

void TOptionsForm::ApplyGeneralPage() {
    for (const TCheckBinding& B : FGeneralChecks)
        B.Item->SetValue(B.Box->isChecked());
    for (const TNumberBinding& B : FGeneralNumbers)
        B.Item->SetValue(static_cast<int>(std::lround(B.Box->Value())));
}

// ---- Location page

QWidget* TOptionsForm::BuildLocationPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("LocationPage"));
    auto* Layout = new QVBoxLayout(Page);

    // The map: shown on request, because it loads a page (and tiles) from the network.
    FMapArea = new QWidget(Page);
    FMapArea->setObjectName(QStringLiteral("MapArea"));
    // The map button sits in this area until the map replaces it; the picker adds its browser to
    // this layout.
    FMapArea->setMinimumHeight(260);
    auto* MapLayout = new QVBoxLayout(FMapArea);
    MapLayout->setContentsMargins(0, 0, 0, 0);
    FMapButton = new QPushButton(QStringLiteral("地図表示"), FMapArea);
    FMapButton->setObjectName(QStringLiteral("Button1"));
    connect(FMapButton, &QPushButton::clicked, this, [this] { ShowMap(); });
    MapLayout->addWidget(FMapButton, 0, Qt::AlignCenter);
    Layout->addWidget(FMapArea, 1);

    auto* Steps = new QLabel(
        QStringLiteral("操作ステップ:  マーカー移動 → 住所取得 → 情報取得 → 確定"), Page);
    Steps->setObjectName(QStringLiteral("StepsLabel"));
    Layout->addWidget(Steps);
    auto* Tools = new QHBoxLayout;
    FAddressBox = new QLineEdit(Page);
    FAddressBox->setObjectName(QStringLiteral("SearchEdit1"));
    FAddressBox->setPlaceholderText(QStringLiteral("住所"));
    QAction* Search =
        FAddressBox->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    Search->setToolTip(QStringLiteral("住所から位置を取得"));
    connect(Search, &QAction::triggered, this, [this] { FPicker->SearchAddress(); });
    // Enter in the address box searches; it does not apply the page.
    connect(FAddressBox, &QLineEdit::returnPressed, this, [this] { FPicker->SearchAddress(); });
    Tools->addWidget(FAddressBox, 1);
    const struct {
        const char* Name;
        const char16_t* Text;
        const char16_t* Hint;
    } Buttons[] = {
        {"SpeedButton3", u"住所取得", u"マーカー位置の住所を取得"},
        {"SpeedButton4", u"中央移動", u"マーカーを画面中央に移動"},
        {"SpeedButton20", u"地図移動", u"マーカーが画面中央になるように地図を移動"},
        {"SpeedButton5", u"情報取得", u"マーカー位置を現在地として詳細情報を取得"},
    };
    std::vector<QPushButton*> Made;
    for (const auto& B : Buttons) {
        auto* Button = new QPushButton(QString::fromUtf16(B.Text), Page);
        Button->setObjectName(QString::fromLatin1(B.Name));
        Button->setToolTip(QString::fromUtf16(B.Hint));
        Button->setAutoDefault(false);
        Tools->addWidget(Button);
        Made.push_back(Button);
    }
    connect(Made[0], &QPushButton::clicked, this, [this] { FPicker->RequestAddress(); });
    connect(Made[1], &QPushButton::clicked, this, [this] { FPicker->CenterMarker(); });
    connect(Made[2], &QPushButton::clicked, this, [this] { FPicker->CenterMap(); });
    connect(Made[3], &QPushButton::clicked, this, [this] { FPicker->GetInfo(); });
    Layout->addLayout(Tools);

    // Seven rows in GridHeadings order, heading in column 0 and value in column 1; headings get
    // only ItemIsEnabled, so they cannot be edited or selected.
    FGrid = new QTableWidget(7, 2, Page);
    FGrid->setObjectName(QStringLiteral("StringGrid1"));
    FGrid->horizontalHeader()->hide();
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setColumnWidth(0, 140);
    for (int Row = 0; Row < 7; ++Row) {
        auto* Heading = new QTableWidgetItem(QString::fromUtf16(GridHeadings[Row]));
        Heading->setFlags(Qt::ItemIsEnabled);
        FGrid->setItem(Row, 0, Heading);
        FGrid->setItem(Row, 1, new QTableWidgetItem());
    }
    // The grid is fixed to show all seven rows without scrolling inside the scrolled page.
    FGrid->setFixedHeight(7 * FGrid->rowHeight(0) + 4);
    connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        // Edits in the value column, by the user or by the picker, enter the edit state; the Load
        // steps set FLoading so their writes do not.
        if (Item->column() == 1) CtrlOnChange();
    });
    Layout->addWidget(FGrid);

    TLocationPicker::THost Host;
    // The picker reads and writes column 1 by row number, so its row numbers follow GridHeadings
    // (0 latitude, 1 longitude, 6 amplification).
    Host.Cell = [this](int Row) { return FGrid->item(Row, 1)->text(); };
    Host.SetCell = [this](int Row, const QString& Text) { FGrid->item(Row, 1)->setText(Text); };
    Host.Address = [this] { return FAddressBox->text(); };
    Host.SetAddress = [this](const QString& Text) { FAddressBox->setText(Text); };
    Host.Changed = [this] { CtrlOnChange(); };
    FPicker = new TLocationPicker(std::move(Host), this);
    return Page;
}

bool TOptionsForm::ShowMap() {
    // On refusal the button stays and the result is whether a map is already shown.
    if (!FPicker->ShowMap(FMapArea)) return FPicker->MapShown();
    FMapButton->hide();
    FMapButton->setEnabled(false);
    return true;
}

void TOptionsForm::LoadLocationPage(bool Defaults) {
    FLoading = true;
    TOptionsLocation& L = *FOptions.FOptionsLocation;
    // One lambda picks stored or default values for all seven fields, whatever their types.
    const auto Pick = [Defaults](auto Value, auto Default) { return Defaults ? Default : Value; };
    // Numbers are formatted with fixed decimals: 4 for coordinates and 2 for amplification, so 1.5
    // is shown as 1.50.
    const QString Texts[7] = {
        QString::asprintf("%2.4f", Pick(L.Latitude(), L.DefaultLatitude())),
        QString::asprintf("%3.4f", Pick(L.Longitude(), L.DefaultLongitude())),
        Pick(L.AreaName(), L.DefaultAreaName()),
        QString::number(Pick(L.AreaCode(), L.DefaultAreaCode())),
        Pick(L.Prefecture(), L.DefaultPrefecture()),
        Pick(L.City(), L.DefaultCity()),
        QString::asprintf("%1.2f", Pick(L.AmpFactor(), L.DefaultAmpFactor())),
    };
    for (int Row = 0; Row < 7; ++Row)
        FGrid->item(Row, 1)->setText(Texts[Row]);
    FLoading = false;
}

bool TOptionsForm::ApplyLocationPage() {
    TOptionsLocation& L = *FOptions.FOptionsLocation;
    // Every number is checked before anything is taken: a half-applied location would mix two places.
    double Numbers[7] = {};
    // Only latitude, longitude, area code and amplification are numbers; the text rows 2, 4 and 5
    // are taken as trimmed strings.
    for (int Row : {0, 1, 3, 6}) {
        TOptionsItem* Item = FindItem(L, QString::fromLatin1(GridKeys[Row]));
        QString Message;
        if (Item && !ReadNumber(*Item, FGrid->item(Row, 1)->text(), Numbers[Row], Message)) {
            AddLog(TLogType::ltInfo, QStringLiteral("TOptionsForm.LocationApply"), Message);
            if (FLink.Message) FLink.Message(Message);
            return false;
        }
    }
    // A value within range but with a fraction, such as 13.5, is refused for the area code.
    if (Numbers[3] != std::trunc(Numbers[3])) {
        const QString Message = QStringLiteral("「エリアコード」には整数を入力してください。");
        if (FLink.Message) FLink.Message(Message);
        return false;
    }
    L.SetLatitude(static_cast<float>(Numbers[0]));
    L.SetLongitude(static_cast<float>(Numbers[1]));
    L.SetAreaName(FGrid->item(2, 1)->text().trimmed());
    L.SetAreaCode(static_cast<int>(Numbers[3]));
    L.SetPrefecture(FGrid->item(4, 1)->text().trimmed());
    L.SetCity(FGrid->item(5, 1)->text().trimmed());
    L.SetAmpFactor(static_cast<float>(Numbers[6]));
    // Reloading shows the values as stored and formatted, so an entry of 35.68 is shown as
    // 35.6800.
    LoadLocationPage(false);
    return true;
}

// ---- Notification page

QWidget* TOptionsForm::BuildNotificationPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("NotificationPage"));
    auto* Layout = new QVBoxLayout(Page);
    auto* Top = new QHBoxLayout;
    Top->addWidget(new QLabel(QStringLiteral("通知レベル"), Page));
    FLevelBox = new QComboBox(Page);
    FLevelBox->setObjectName(QStringLiteral("ComboBox1"));
    for (const char16_t* Name : LevelNames)
        FLevelBox->addItem(QString::fromUtf16(Name));
    connect(FLevelBox, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Loading and a pending edit both stop the level box from swapping in another slot's
        // options.
        if (!FLoading && !FLink.TabLocked && Index >= 0) SetNotificationOptions(Index);
    });
    Top->addWidget(FLevelBox, 1);
    FThresholdLabel = new QLabel(QStringLiteral(">="), Page);
    Top->addWidget(FThresholdLabel);
    FThreshold = new TNumberBoxEx(Page);
    FThreshold->setObjectName(QStringLiteral("ThresholdBox"));
    FThreshold->setDecimals(1);
    FThreshold->setSingleStep(0.5);
    FThreshold->OnValueChange = [this] { CtrlOnChange(); };
    Top->addWidget(FThreshold);
    Layout->addLayout(Top);

    auto* Switches = new QGridLayout;
    FAudioCheck = new QCheckBox(QStringLiteral("サウンド"), Page);
    FAudioCheck->setObjectName(QStringLiteral("AudioCheck"));
    FPopupCheck = new QCheckBox(QStringLiteral("ウィンドウ表示（ポップアップ）"), Page);
    FPopupCheck->setObjectName(QStringLiteral("PopupCheck"));
    FYoutubeCheck = new QCheckBox(QStringLiteral("Youtube自動再生"), Page);
    FYoutubeCheck->setObjectName(QStringLiteral("YoutubeCheck"));
    for (QCheckBox* Box : {FAudioCheck, FPopupCheck, FYoutubeCheck})
        connect(Box, &QCheckBox::clicked, this, [this] { CtrlOnChange(); });
    FVolume = new QSlider(Qt::Horizontal, Page);
    FVolume->setObjectName(QStringLiteral("VolumeBar"));
    // A slider value of 13 means a volume of 0.65.
    FVolume->setRange(0, 20); // 0 .. 1 in steps of 0.05
    FVolumeLabel = new QLabel(Page);
    FVolumeLabel->setObjectName(QStringLiteral("VolumeLabel"));
    connect(FVolume, &QSlider::valueChanged, this, [this] {
        ShowVolume();
        CtrlOnChange();
    });
    Switches->addWidget(FAudioCheck, 0, 0);
    Switches->addWidget(new QLabel(QStringLiteral("音量"), Page), 0, 1);
    Switches->addWidget(FVolume, 0, 2);
    Switches->addWidget(FVolumeLabel, 0, 3);
    Switches->addWidget(FPopupCheck, 1, 0, 1, 2);
    Switches->addWidget(FYoutubeCheck, 1, 2, 1, 2);
    Layout->addLayout(Switches);

    auto* Lists = new QGridLayout;
    Lists->addWidget(new QLabel(QStringLiteral("選択された項目"), Page), 0, 0);
    Lists->addWidget(new QLabel(QStringLiteral("ここから選択"), Page), 0, 2);
    FListBox1 = new QListWidget(Page);
    FListBox1->setObjectName(QStringLiteral("ListBox1"));
    FListBox2 = new QListWidget(Page);
    FListBox2->setObjectName(QStringLiteral("ListBox2"));
    // The source list keeps AnnouncementItems order; ListenItem maps the chosen text back to its
    // index there.
    for (const char16_t* Name : AnnouncementItems)
        FListBox2->addItem(QString::fromUtf16(Name));
    Lists->addWidget(FListBox1, 1, 0);
    auto* Middle = new QVBoxLayout;
    const struct {
        const char* Name;
        const char16_t* Text;
        const char16_t* Hint;
        std::function<void()> Action;
    } Buttons[] = {
        {"SpeedButton14", u"← 追加", u"選択した項目を追加", [this] { AddListItem(); }},
        {"SpeedButton15", u"削除", u"選択した項目を削除", [this] { DeleteListItem(); }},
        {"SpeedButton12", u"↑", u"上へ移動", [this] { MoveListItem(-1); }},
        {"SpeedButton13", u"↓", u"下へ移動", [this] { MoveListItem(1); }},
        {"SpeedButton16", u"試聴", u"通知例を試聴します", [this] { ListenItem(); }},
    };
    for (const auto& B : Buttons) {
        auto* Button = OptionsButton(Page, QString::fromLatin1(B.Name), QString::fromUtf16(B.Text),
                                     QString::fromUtf16(B.Hint));
        Button->setMinimumWidth(80);
        // Each button runs the action stored in its table row.
        connect(Button, &QToolButton::clicked, this, B.Action);
        Middle->addWidget(Button);
    }
    Middle->addStretch(1);
    Lists->addLayout(Middle, 1, 1);
    Lists->addWidget(FListBox2, 1, 2);
    Layout->addLayout(Lists, 1);

    auto* SampleRow = new QHBoxLayout;
    auto* Sample =
        OptionsButton(Page, QStringLiteral("SpeedButton11"), QStringLiteral("通知例を試聴"),
                      QStringLiteral("通知例を試聴します（Shift: 新しい地震として / Ctrl: 取消報）"));
    connect(Sample, &QToolButton::clicked, this,
            [this] { SampleNotification(QApplication::keyboardModifiers()); });
    SampleRow->addWidget(Sample);
    FTestGroup = new QGroupBox(QStringLiteral("試聴"), Page);
    FTestGroup->setObjectName(QStringLiteral("TestGroup"));
    auto* TestLayout = new QHBoxLayout(FTestGroup);
    TestLayout->addWidget(new QLabel(QStringLiteral("発生:"), FTestGroup));
    FTestTime = new QLineEdit(FTestGroup);
    FTestTime->setObjectName(QStringLiteral("TestTime"));
    FTestTime->setReadOnly(true);
    TestLayout->addWidget(FTestTime);
    auto* Clear =
        OptionsButton(FTestGroup, QStringLiteral("TestClear"), QStringLiteral("×"), QStringLiteral("クリア"));
    connect(Clear, &QToolButton::clicked, this, [this] { ClearTestEvent(); });
    TestLayout->addWidget(Clear);
    TestLayout->addWidget(new QLabel(QStringLiteral("報:"), FTestGroup));
    FTestReportNo = new QLineEdit(FTestGroup);
    FTestReportNo->setObjectName(QStringLiteral("TestReportNo"));
    FTestReportNo->setReadOnly(true);
    FTestReportNo->setMaximumWidth(48);
    TestLayout->addWidget(FTestReportNo);
    SampleRow->addWidget(FTestGroup, 1);
    Layout->addLayout(SampleRow);
    return Page;
}

int TOptionsForm::Slot() const {
    // The index is clamped so no selection (−1) counts as slot 0.
    return std::clamp(FLevelBox->currentIndex(), 0, SlotCount - 1);
}

void TOptionsForm::ShowVolume() {
    FVolumeLabel->setText(QStringLiteral("(") + QString::number(FVolume->value() * 0.05, 'f', 2) +
                          QStringLiteral(")"));
}

void TOptionsForm::ShowThreshold(int Slot) {
    // The threshold is shown only for slots 2, 3 and 4.
    const bool Shown = Slot >= 2 && Slot != 5;
    FThresholdLabel->setVisible(Shown);
    FThreshold->setVisible(Shown);
}

void TOptionsForm::SetNotificationOptions(int Slot) {
    try {
        FLoading = true;
        const TOptionsNotification& N = *FOptions.FOptionsNotification;
        FListBox1->clear();
        FListBox1->addItems(SplitList(N.List(Slot)));
        if (TOptionsItem* Item =
                FindItem(*FOptions.FOptionsNotification, QStringLiteral("Value%1").arg(Slot)))
            FThreshold->setRange(Item->HasRange() ? Item->Min() : 0, Item->HasRange() ? Item->Max() : 10);
        FThreshold->InitValue(N.Threshold(Slot));
        // The stored volume is turned back into slider steps: 0.65 / 0.05 gives 13.
        FVolume->setValue(static_cast<int>(std::lround(N.Volume(Slot) / 0.05)));
        ShowVolume();
        FPopupCheck->setChecked(N.Popup(Slot));
        FAudioCheck->setChecked(N.Audio(Slot));
        FYoutubeCheck->setChecked(N.Youtube(Slot));
        ShowThreshold(Slot);
        FLoading = false;
        // Loading a slot replaces any pending edits, so the edit state is cleared.
        ClearEditState();
    } catch (const std::exception& E) {
        FLoading = false;
        AddErrorLog(QStringLiteral("TOptionsForm.SetNotificationOptions"), ExceptionText(E));
    }
}

void TOptionsForm::NotificationApply() {
    try {
        const int I = Slot();
        TOptionsNotification& N = *FOptions.FOptionsNotification;
        QStringList Items;
        for (int Row = 0; Row < FListBox1->count(); ++Row)
            Items << FListBox1->item(Row)->text();
        // Items are joined with the two-character separator and no trailing one, for example 警報音,
        // separator, 震央名.
        N.SetList(I, Items.join(ListSeparator));
        N.SetThreshold(I, static_cast<float>(FThreshold->Value()));
        N.SetVolume(I, static_cast<float>(FVolume->value() * 0.05));
        N.SetPopup(I, FPopupCheck->isChecked());
        N.SetAudio(I, FAudioCheck->isChecked());
        N.SetYoutube(I, FYoutubeCheck->isChecked());
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.NotificationApply"), ExceptionText(E));
    }
}

void TOptionsForm::NotificationDefault() {
    try {
        FLoading = true;
        const int I = Slot();
        const TOptionsNotification& N = *FOptions.FOptionsNotification;
        FListBox1->clear();
        FListBox1->addItems(SplitList(N.DefaultList(I)));
        FThreshold->InitValue(N.DefaultThreshold(I));
        FVolume->setValue(static_cast<int>(std::lround(N.DefaultVolume(I) / 0.05)));
        ShowVolume();
        FPopupCheck->setChecked(N.DefaultPopup(I));
        FAudioCheck->setChecked(N.DefaultAudio(I));
        FYoutubeCheck->setChecked(N.DefaultYoutube(I));
        FLoading = false;
        // Defaults are left pending in the controls, like the other pages' defaults.
        CtrlOnChange();
    } catch (const std::exception& E) {
        FLoading = false;
        AddErrorLog(QStringLiteral("TOptionsForm.NotificationDefault"), ExceptionText(E));
    }
}

void TOptionsForm::AddListItem() {
    QListWidgetItem* Chosen = FListBox2->currentItem();
    if (!Chosen) return;
    // The same item may be added more than once.
    FListBox1->addItem(Chosen->text());
    CtrlOnChange();
}

void TOptionsForm::DeleteListItem() {
    const int Row = FListBox1->currentRow();
    if (Row < 0) return;
    delete FListBox1->takeItem(Row);
    CtrlOnChange();
}

void TOptionsForm::MoveListItem(int Direction) {
    const int Row = FListBox1->currentRow();
    const int Target = Row + Direction;
    // A move past either end does nothing: moving row 0 up gives target −1.
    if (Row < 0 || Target < 0 || Target >= FListBox1->count()) return;
    QListWidgetItem* Item = FListBox1->takeItem(Row);
    FListBox1->insertItem(Target, Item);
    FListBox1->setCurrentRow(Target);
    CtrlOnChange();
}

bool TOptionsForm::ListenItem() {
    try {
        QListWidgetItem* Chosen = FListBox2->currentItem();
        if (!Chosen || FLevelBox->currentIndex() < 0) return false;
        int Test = -1;
        for (int I = 0; I < static_cast<int>(std::size(AnnouncementItems)); ++I)
            if (Chosen->text() == QString::fromUtf16(AnnouncementItems[I])) Test = I;
        if (Test < 0) return false;
        // The report has random but plausible values: EstShindo 3.0 .. 6.0, Magnitude 3.5 .. 6.5,
        // Depth 10 .. 200 and a 1-in-10 chance of a depth result that is not OK.
        std::unique_ptr<TNotifyInfo> R = InitNotifyInfo(static_cast<TNotifyLevel>(Slot() + 1));
        R->EqID = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        R->StrList.clear();
        R->CalcResult = Random(10) == 9 ? TCalcResult::crDepthNG : TCalcResult::crOK;
        R->AlertAreaCode = 350;
        R->ReportNo = Random(10);
        R->EpicenterCode = 350;
        R->EstShindo = Random(10) / 3.0f + 3;
        R->Magnitude = Random(10) / 3.0f + 3.5f;
        R->Depth = Random(20) * 10 + 10;
        R->MaxShindo = QStringLiteral("3");
        // NowJST counts in days, so 45 / 86400 puts the arrival 45 seconds ahead.
        R->ReachTime = NowJST() + 45.0 / 86400.0;
        // The slider's current, possibly unapplied, volume is used.
        R->Volume = static_cast<float>(FVolume->value() * 0.05);
        R->Test = Test;
        return PushNotifyInfo(R);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.SpeedButton16Click"), ExceptionText(E));
        return false;
    }
}

void TOptionsForm::ClearTestEvent() {
    FTestTime->clear();
    FTestEventID.clear();
    // With the time cleared, the next sample starts a new event at report 1.
    FTestReportNumber = 1;
    FTestReportNo->clear();
}

bool TOptionsForm::SampleNotification(Qt::KeyboardModifiers Modifiers) {
    try {
        // A new test event starts when none exists or Shift is held; otherwise the same event gets
        // its next report number.
        if (FTestTime->text().isEmpty() || (Modifiers & Qt::ShiftModifier)) {
            FTestGroup->show();
            FTestReportNumber = 1;
            const TDateTime T = NowJST();
            FTestEventID = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), T);
            FTestTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), T));
        } else {
            ++FTestReportNumber;
        }
        FTestReportNo->setText(QString::number(FTestReportNumber));
        const int I = Slot();
        std::unique_ptr<TNotifyInfo> R = InitNotifyInfo(static_cast<TNotifyLevel>(I + 1));
        R->Test = -1;
        // Every report of a test event carries the event's ID, so the notification thread treats
        // the later ones as updates of the same earthquake and plays them too.
        R->EqID = FTestEventID;
        if (Modifiers & Qt::ControlModifier) {
            R->NotifyLevel = TNotifyLevel::nlCancel;
            // A cancellation report takes slot 0's stored volume, not the slider's.
            R->Volume = FOptions.FOptionsNotification->Volume(0);
            return PushNotifyInfo(R);
        }
        const float Threshold = static_cast<float>(FThreshold->Value());
        // Tenth(N, Offset) is (0 .. N − 1 + Offset) / 10: Tenth(20, 50) gives 5.0 .. 6.9.
        const auto Tenth = [this](int N, int Offset) { return (Random(N) + Offset) / 10.0f; };
        float Max = 0;
        switch (I + 1) {
        case 1:
            R->AlertAreaCode = FOptions.FOptionsLocation->AreaCode();
            Max = Tenth(20, 50);
            R->EstShindo = Tenth(30, 40);
            R->Magnitude = Tenth(20, 60);
            break;
        case 2:
            R->AlertAreaCode = RandomArea(Random).Code;
            Max = Tenth(20, 50);
            R->EstShindo = Tenth(39, 0);
            R->Magnitude = Tenth(20, 60);
            break;
        case 3:
            Max = Tenth(20, 40);
            // The estimated intensity is the threshold plus 0 .. 1.8, so the sample always meets
            // this slot's threshold.
            R->EstShindo = Threshold + Tenth(19, 0);
            R->Magnitude = Tenth(20, 50);
            break;
        case 4:
            // The maximum intensity is the threshold plus 0 .. 1.8, so the sample always meets
            // this slot's threshold.
            Max = Threshold + Tenth(19, 0);
            R->EstShindo = Tenth(30, 0);
            R->Magnitude = Tenth(40, 20);
            break;
        case 5:
            Max = Tenth(40, 0);
            R->EstShindo = Tenth(30, 0);
            R->Magnitude = Tenth(40, 20);
            break;
        default:
            Max = Tenth(30, 0);
            R->EstShindo = Tenth(20, 0);
            R->Magnitude = Tenth(40, 0);
            break;
        }
        R->EpicenterCode = RandomEpicenter(Random).Code;
        R->MaxShindo = ShindoToText(Max);
        QStringList Items;
        for (int Row = 0; Row < FListBox1->count(); ++Row)
            Items << FListBox1->item(Row)->text() + ListSeparator;
        R->StrList = Items.join(QString());
        R->Depth = Random(20) * 10;
        const int S = Random(150);
        R->ReachTime = NowJST() + S / 86400.0;
        // Depth runs 0 .. 190; above 150 the result is a depth failure, otherwise S above 140 a
        // distance failure. Random(20) = 16 gives depth 160 and crDepthNG.
        R->CalcResult = R->Depth > 150 ? TCalcResult::crDepthNG
                        : S > 140      ? TCalcResult::crDistanceNG
                                       : TCalcResult::crOK;
        R->ReportNo = FTestReportNumber;
        R->Volume = static_cast<float>(FVolume->value() * 0.05);
        return PushNotifyInfo(R);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.SpeedButton11Click"), ExceptionText(E));
        return false;
    }
}

// ---- Map pages

namespace {

// A row with Group starts a new group box; IsColor rows get a colour combo and the others a check
// box. Nine colour rows match the nine ColorBox names below.
const struct {
    const char16_t* Group;
    const char16_t* Label;
    const char* Key;
    bool IsColor;
} MapRows[] = {
    {u"海", u"単色で描画する", "IsSeaMono", false},
    {nullptr, u"単色描画時の色", "SeaMonoColor", true},
    {nullptr, u"グラデーション描画時の開始色", "SeaGradColor1", true},
    {nullptr, u"グラデーション描画時の終点色", "SeaGradColor2", true},
    {u"陸（日本）", u"単色で描画する", "IsJapanMono", false},
    {nullptr, u"単色描画時の色", "JapanMonoColor", true},
    {nullptr, u"グラデーション描画時の開始色", "JapanGradColor1", true},
    {nullptr, u"グラデーション描画時の終点色", "JapanGradColor2", true},
    {u"陸（国外）", u"外国を描画する", "IsForeignDraw", false},
    {nullptr, u"単色で描画する", "IsForeignMono", false},
    {nullptr, u"単色描画時の色", "ForeignMonoColor", true},
    {nullptr, u"グラデーション描画時の開始色", "ForeignGradColor1", true},
    {nullptr, u"グラデーション描画時の終点色", "ForeignGrad2Color", true},
    {u"県境", u"県境を描画する", "IsKenkyoDraw", false},
};

} // namespace

QWidget* TOptionsForm::BuildMapPage() {
    auto* Page = new QWidget(this);
    Page->setObjectName(QStringLiteral("MapPage"));
    auto* Layout = new QHBoxLayout(Page);
    auto* Left = new QVBoxLayout;
    QGridLayout* Grid = nullptr;
    int Row = 0;
    int ColorIndex = 0;
    for (const auto& R : MapRows) {
        if (R.Group) {
            auto* Box = new QGroupBox(QString::fromUtf16(R.Group), Page);
            Grid = new QGridLayout(Box);
            Grid->setColumnStretch(0, 1);
            Left->addWidget(Box);
            Row = 0;
        }
        Grid->addWidget(new QLabel(QString::fromUtf16(R.Label), Page), Row, 0);
        if (R.IsColor) {
            // ColorBox01 .. ColorBox23: group digit, then the place in the group.
            static const char* const Names[] = {"ColorBox01", "ColorBox02", "ColorBox03",
                                                "ColorBox11", "ColorBox12", "ColorBox13",
                                                "ColorBox21", "ColorBox22", "ColorBox23"};
            auto* Combo = new TColorComboEx(Page);
            Combo->setObjectName(QString::fromLatin1(Names[ColorIndex++]));
            Combo->setFixedWidth(130);
            // Clicking the combo's glyph goes to the shared chooser, which this form sets to its
            // own colour dialog.
            Combo->OnGlyphClick = ChooseColor;
            Combo->OnChange = [this] {
                CtrlOnChange();
                // During a load only one preview is drawn, by LoadMapPage at its end.
                if (!FLoading) UpdatePreview();
            };
            Grid->addWidget(Combo, Row, 1);
            FMapColors.emplace_back(Combo, R.Key);
        } else {
            QCheckBox* Check = NewCheck(Page, QString::fromLatin1(R.Key));
            // This runs beside NewCheck's handler, which has already entered the edit state.
            connect(Check, &QCheckBox::clicked, this, [this] { UpdatePreview(); });
            Grid->addWidget(Check, Row, 1);
            FMapChecks.emplace_back(Check, R.Key);
        }
        ++Row;
    }
    // The blend box goes into the last group's grid, the 県境 group, after its rows.
    Grid->addWidget(new QLabel(QStringLiteral("県境のブレンド値（0..1.0）"), Page), Row, 0);
    FKenkyoBlend = new TNumberBoxEx(Page);
    FKenkyoBlend->setObjectName(QStringLiteral("KenkyoBlend"));
    FKenkyoBlend->setRange(0, 1);
    FKenkyoBlend->setSingleStep(0.05);
    FKenkyoBlend->setDecimals(2);
    FKenkyoBlend->OnValueChange = [this] {
        CtrlOnChange();
        UpdatePreview();
    };
    Grid->addWidget(FKenkyoBlend, Row, 1);
    Left->addStretch(1);
    Layout->addLayout(Left, 3);

    auto* Right = new QVBoxLayout;
    FPreviewArea = new QScrollArea(Page);
    FPreviewArea->setObjectName(QStringLiteral("PreviewViewer"));
    FPreviewArea->setMinimumSize(240, 300);
    // The filter turns wheel turns over the preview into zooming instead of scrolling.
    FPreviewArea->viewport()->installEventFilter(this);
    FPreviewLabel = new QLabel(FPreviewArea);
    FPreviewLabel->setObjectName(QStringLiteral("PreviewImage"));
    FPreviewArea->setWidget(FPreviewLabel);
    Right->addWidget(FPreviewArea, 1);
    auto* Refresh = new QPushButton(QStringLiteral("表示更新"), Page);
    Refresh->setObjectName(QStringLiteral("SpeedButton22"));
    connect(Refresh, &QPushButton::clicked, this, [this] { UpdatePreview(); });
    Right->addWidget(Refresh);
    auto* ZoomRow = new QHBoxLayout;
    ZoomRow->addWidget(new QLabel(QStringLiteral("表示スケール"), Page));
    FZoom = new QSlider(Qt::Horizontal, Page);
    FZoom->setObjectName(QStringLiteral("ZoomBar"));
    // The slider is the scale in percent, 20 .. 400, matching the 0.2 .. 4.0 clamp in
    // SetPreviewScale.
    FZoom->setRange(20, 400);
    FZoom->setValue(20);
    connect(FZoom, &QSlider::valueChanged, this, [this](int V) { SetPreviewScale(V / 100.0); });
    ZoomRow->addWidget(FZoom, 1);
    Right->addLayout(ZoomRow);
    FZoomLabel = new QLabel(Page);
    FZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    Right->addWidget(FZoomLabel);
    Right->addWidget(new QLabel(QStringLiteral("（MouseWheelで拡大縮小可）"), Page));
    Layout->addLayout(Right, 2);
    SetPreviewScale(0.2);
    return Page;
}

TOptionsMapColorList& TOptionsForm::MapList() const {
    // The same page edits the monitor map list or the intensity map list, chosen when its page
    // button was pressed.
    if (FIsIntMap) return *FOptions.FOptionsIntJapanMap;
    return *FOptions.FOptionsJapanMap;
}

void TOptionsForm::LoadMapPage(bool Defaults) {
    FLoading = true;
    TOptionsMapColorList& L = MapList();
    for (auto& [Check, Key] : FMapChecks)
        if (TOptionsItem* Item = FindItem(L, QString::fromLatin1(Key))) {
            const bool On = OptionToBoolean(Defaults ? Item->DefaultValue() : Item->Value());
            Check->setChecked(On);
            Check->setText(CheckText(On));
        }
    for (auto& [Combo, Key] : FMapColors)
        if (TOptionsItem* Item = FindItem(L, QString::fromLatin1(Key)))
            Combo->SetColor(
                static_cast<TAlphaColor>(OptionToInt64(Defaults ? Item->DefaultValue() : Item->Value())));
    if (TOptionsItem* Item = FindItem(L, QStringLiteral("KenkyoBlend")))
        FKenkyoBlend->InitValue(OptionToFloat(Defaults ? Item->DefaultValue() : Item->Value()));
    FLoading = false;
    // The preview is drawn once from the loaded controls.
    UpdatePreview();
}

bool TOptionsForm::ApplyMapPage() {
    TOptionsMapColorList& L = MapList();
    for (auto& [Check, Key] : FMapChecks)
        if (TOptionsItem* Item = FindItem(L, QString::fromLatin1(Key))) Item->SetValue(Check->isChecked());
    for (auto& [Combo, Key] : FMapColors)
        if (TOptionsItem* Item = FindItem(L, QString::fromLatin1(Key)))
            Item->SetValue(static_cast<std::int64_t>(Combo->Color()));
    if (TOptionsItem* Item = FindItem(L, QStringLiteral("KenkyoBlend")))
        Item->SetValue(FKenkyoBlend->Value());
    return true;
}

// The preview is drawn from the controls, not from stored options, so it shows edits before they
// are applied.
void TOptionsForm::UpdatePreview() {
    try {
        TDrawMapRec Rec;
        const auto Check = [this](const char* Key) {
            for (auto& [Box, K] : FMapChecks)
                if (qstrcmp(K, Key) == 0) return Box->isChecked();
            return false;
        };
        const auto Color = [this](const char* Key) {
            for (auto& [Combo, K] : FMapColors)
                if (qstrcmp(K, Key) == 0) return Combo->Color();
            // A key with no control gives false for a check and opaque 0xFF000000 for a colour.
            return TAlphaColor(0xFF000000);
        };
        Rec.IsSeaMono = Check("IsSeaMono");
        Rec.SeaMono = Color("SeaMonoColor");
        Rec.SeaGrad1 = Color("SeaGradColor1");
        Rec.SeaGrad2 = Color("SeaGradColor2");
        Rec.IsJapanMono = Check("IsJapanMono");
        Rec.JapanMono = Color("JapanMonoColor");
        Rec.JapanGrad1 = Color("JapanGradColor1");
        Rec.JapanGrad2 = Color("JapanGradColor2");
        Rec.IsForeignDraw = Check("IsForeignDraw");
        Rec.IsForeignMono = Check("IsForeignMono");
        Rec.ForeignMono = Color("ForeignMonoColor");
        Rec.ForeignGrad1 = Color("ForeignGradColor1");
        Rec.ForeignGrad2 = Color("ForeignGrad2Color");
        Rec.IsKenkyoDraw = Check("IsKenkyoDraw");
        Rec.KenkyoBlend = static_cast<float>(FKenkyoBlend->Value());
        // Plate lines belong to the monitor map only and are not edited here: shown as stored.
        Rec.IsPlateLineDraw = !FIsIntMap && FOptions.FOptionsJapanMap->IsPlateLineDraw();
        Rec.PlateLineBlend = FOptions.FOptionsJapanMap->PlateLineBlend();
        MakeMap(Rec, FPreview);
        if (DebugMode) FPreview.save(QStringLiteral("NewJapanMap.png"));
        // Reapplying the current scale redraws the label with the new image.
        SetPreviewScale(FPreviewScale);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.SpeedButton22Click"), ExceptionText(E));
    }
}

void TOptionsForm::keyPressEvent(QKeyEvent* Event) {
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Only plain Enter or Escape is handled, with a keypad key allowed; anything else goes to the
    // base handler.
    const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain || (!enter && Event->key() != Qt::Key_Escape)) {
        QWidget::keyPressEvent(Event);
        return;
    }
    if (PopupShown()) {
        // While the colour dialog is open, Enter applies it and Escape cancels it.
        enter ? FColorDialog->Apply() : FColorDialog->Cancel();
    } else if (enter) {
        // Enter in the address box searches the address; it does not apply the page.
        if (focusWidget() != FAddressBox) IsAdvancedView() ? void(FAdvanced->Apply()) : void(BasicApply());
    } else if (FLink.TabLocked) {
        // Escape first drops a pending edit; only without one does it close the window.
        IsAdvancedView() ? FAdvanced->Cancel() : BasicCancel();
    } else {
        close();
    }
    Event->accept();
}

bool TOptionsForm::eventFilter(QObject* Watched, QEvent* Event) {
    // A press on the dimmed overlay closes the colour dialog and is consumed.
    if (Watched == FPopupBase && Event->type() == QEvent::MouseButtonPress) {
        HidePopup();
        return true;
    }
    if (FPreviewArea && Watched == FPreviewArea->viewport() && Event->type() == QEvent::Wheel) {
        const int Delta = static_cast<QWheelEvent*>(Event)->angleDelta().y();
        // Each wheel step up zooms by 1.25 and down by 0.8: 1.0 becomes 1.25 or 0.8, clamped by
        // SetPreviewScale.
        SetPreviewScale(FPreviewScale * (Delta > 0 ? 1.25 : 0.8));
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TOptionsForm::SetPreviewScale(double Scale) {
    // For example, 5.0 is clamped to 4.0 and the label reads [Zoom: 4.00].
    FPreviewScale = std::clamp(Scale, 0.2, 4.0);
    FZoomLabel->setText(QStringLiteral("[Zoom: %1]").arg(FPreviewScale, 0, 'f', 2));
    {
        // The slider's valueChanged calls this method, so its signal is blocked while it is set to
        // avoid a second call.
        const QSignalBlocker Block(FZoom);
        FZoom->setValue(static_cast<int>(std::lround(FPreviewScale * 100)));
    }
    if (FPreview.isNull()) {
        FPreviewLabel->clear();
        return;
    }
    // The image is scaled by the factor: a 1000 × 800 image at 0.5 becomes 500 × 400, and the
    // label is resized so the scroll area can scroll it.
    const QSize Size(static_cast<int>(FPreview.width() * FPreviewScale),
                     static_cast<int>(FPreview.height() * FPreviewScale));
    FPreviewLabel->setPixmap(
        QPixmap::fromImage(FPreview.scaled(Size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    FPreviewLabel->resize(Size);
}
