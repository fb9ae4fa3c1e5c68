/*
 * Builds the quick-settings pop-up and carries each user choice straight into the option store.
 * Open fills the controls from the options through LoadValues, sizes the frame and places it under
 * its anchor. Each handler then writes back one value and, except for the volume slider, closes
 * the pop-up. Picking a group only refills the kind list; the kind is stored, and OnKindChanged
 * called, once an entry of that list is chosen.
 */
#include "QuickSettings.h"

#include "config/Options.h"
#include "core/Log.h"
#include "eew/EEWState.h"
#include "shell/KindChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <exception>

TQuickSettings::TQuickSettings(QWidget* Parent)
    : QFrame(Parent, Qt::Popup) {
    setObjectName(QStringLiteral("Popup1"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QFormLayout(this);
    FGroup = new QComboBox(this);
    FGroup->setObjectName(QStringLiteral("ComboBox1"));
    FGroup->addItems(KindGroupNames());
    FGroup->setToolTip(QStringLiteral("地表・地中・長周期を選択後、指標を指定"));
    FIndex = new QComboBox(this);
    FIndex->setObjectName(QStringLiteral("ComboBox2"));
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(FGroup);
    kindRow->addWidget(FIndex, 1);
    layout->addRow(QStringLiteral("指標"), kindRow);
    FVolume = new QSlider(Qt::Horizontal, this);
    FVolume->setObjectName(QStringLiteral("TrackBar1"));
    FVolume->setRange(0, 100);
    layout->addRow(QStringLiteral("音量"), FVolume);
    FSpotSize = new QComboBox(this);
    FSpotSize->setObjectName(QStringLiteral("ComboBox3"));
    FSpotSize->addItems({QStringLiteral("小サイズ"), QStringLiteral("中サイズ"), QStringLiteral("大サイズ")});
    layout->addRow(QStringLiteral("観測点サイズ"), FSpotSize);
    FNoiseReduction = new QCheckBox(QStringLiteral("ノイズ低減"), this);
    FNoiseReduction->setObjectName(QStringLiteral("Switch1"));
    layout->addRow(FNoiseReduction);
    auto* buttons = new QHBoxLayout;
    auto* debugButton = new QToolButton(this);
    debugButton->setObjectName(QStringLiteral("SpeedButton7"));
    debugButton->setText(QStringLiteral("…"));
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("SpeedButton2"));
    closeButton->setText(QStringLiteral("閉じる"));
    buttons->addWidget(debugButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    layout->addRow(buttons);

    // The combo boxes listen to activated, which fires only on a user's pick, so the
    // setCurrentIndex calls in LoadValues and GroupChanged never reach these handlers.
    connect(FGroup, &QComboBox::activated, this, [this](int Group) { GroupChanged(Group); });
    connect(FIndex, &QComboBox::activated, this, [this](int Entry) { IndexChosen(Entry); });
    connect(FNoiseReduction, &QCheckBox::clicked, this, [this](bool On) { NoiseReductionChanged(On); });
    connect(FSpotSize, &QComboBox::activated, this, [this](int Size) { SpotSizeChosen(Size); });
    connect(FVolume, &QSlider::valueChanged, this, [this](int Percent) { VolumeChanged(Percent); });
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(debugButton, &QToolButton::clicked, this,
            [this] { DebugButtonClicked(QGuiApplication::keyboardModifiers()); });
}

// Without Ctrl held, or with no OnDebugLog handler set, the click does nothing and the pop-up
// stays open.
void TQuickSettings::DebugButtonClicked(Qt::KeyboardModifiers Modifiers) {
    if (!(Modifiers & Qt::ControlModifier) || !OnDebugLog) return;
    close();
    OnDebugLog();
}

void TQuickSettings::Open(QWidget* Anchor) {
    LoadValues();
    adjustSize();
    // Right edges lined up, just below the anchor: an anchor 40 wide and 30 high with a pop-up 200
    // wide maps the point (−160, 30). adjustSize runs first so that width() is the filled form's
    // width.
    if (Anchor) move(Anchor->mapToGlobal(QPoint(Anchor->width() - width(), Anchor->height())));
    show();
}

void TQuickSettings::LoadValues() {
    if (!Options) return;
    const TKindChoice choice = ChoiceOfKind(Options->FOptionsNonUI->LastIndex());
    FGroup->setCurrentIndex(static_cast<int>(choice.Group));
    FIndex->clear();
    FIndex->addItems(KindEntries(choice.Group));
    FIndex->setCurrentIndex(choice.Entry);
    // valueChanged, unlike activated, also fires on setValue; the blocker stops the load from
    // writing the volume back and asking for an audio reload, until the method returns.
    const QSignalBlocker block(FVolume);
    FNoiseReduction->setChecked(Options->FOptionsKyoshinBasic->NoiseReduction());
    FSpotSize->setCurrentIndex(Options->FOptionsKyoshinBasic->SpotSize());
    // The stored volume is a fraction: 0.35 becomes position lround(35.0) = 35 and the tooltip
    // "0.35".
    FVolume->setValue(static_cast<int>(std::lround(Options->FOptionsNonUI->AudioVolume() * 100)));
    FVolume->setToolTip(QString::number(Options->FOptionsNonUI->AudioVolume(), 'f', 2));
}

void TQuickSettings::GroupChanged(int Group) {
    // Only the three groups 0 to 2 are accepted; anything else leaves both lists as they are.
    if (Group < 0 || Group > 2) return;
    FGroup->setCurrentIndex(Group);
    FIndex->clear();
    FIndex->addItems(KindEntries(static_cast<TKindGroup>(Group)));
    // No entry is selected after the refill, so nothing is stored until the user picks a kind of
    // the new group.
    FIndex->setCurrentIndex(-1);
}

void TQuickSettings::IndexChosen(int Entry) {
    try {
        const int kind = KindOfChoice({static_cast<TKindGroup>(FGroup->currentIndex()), Entry});
        // A choice that maps to no kind returns without storing or closing, leaving the pop-up
        // open.
        if (kind < 0 || FGroup->currentIndex() < 0 || !Options) return;
        Options->FOptionsNonUI->SetLastIndex(kind);
        if (OnKindChanged) OnKindChanged();
        close();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.ComboBox2ClosePopup"), QString::fromUtf8(e.what()));
    }
}

void TQuickSettings::NoiseReductionChanged(bool On) {
    if (Options) Options->FOptionsKyoshinBasic->SetNoiseReduction(On);
    close();
}

void TQuickSettings::SpotSizeChosen(int Size) {
    if (Options && Size >= 0 && Size <= 2) Options->FOptionsKyoshinBasic->SetSpotSize(Size);
    close();
}

void TQuickSettings::VolumeChanged(int Percent) {
    // Position 35 gives 0.35; the pop-up stays open so the slider can be dragged on.
    const float volume = Percent / 100.0f;
    if (Options) Options->FOptionsNonUI->SetAudioVolume(volume);
    // The player thread takes the options only when asked to.
    RequestAudioOptionsReload();
    FVolume->setToolTip(QString::number(volume, 'f', 2));
}
