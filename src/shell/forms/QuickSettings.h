#pragma once

#include <QFrame>

#include <functional>

class QCheckBox;
class QComboBox;
class QSlider;
class QToolButton;

// The quick-settings pop-up of the title bar (Popup1): the image kind on screen (group and kind),
// the volume, the station size and noise reduction, stored straight into the options. Main thread.
class TQuickSettings final : public QFrame {
public:
    explicit TQuickSettings(QWidget* Parent);

    // Loads the current values and shows the pop-up below Anchor.
    void Open(QWidget* Anchor);
    void LoadValues();

    // A new kind is in NonUI.LastIndex.
    std::function<void()> OnKindChanged;
    // The small button pressed with Ctrl: the debug log window is asked for.
    std::function<void()> OnDebugLog;

    QComboBox* GroupBox() const { return FGroup; }
    QComboBox* IndexBox() const { return FIndex; }
    QComboBox* SpotSizeBox() const { return FSpotSize; }
    QCheckBox* NoiseReductionSwitch() const { return FNoiseReduction; }
    QSlider* VolumeBar() const { return FVolume; }

    // The handlers of the controls (the user's choices; tests call them directly).
    void GroupChanged(int Group);
    void IndexChosen(int Entry);
    void NoiseReductionChanged(bool On);
    void SpotSizeChosen(int Size);
    void VolumeChanged(int Percent);
    // The small button (SpeedButton7): only with Ctrl held it opens the debug log window.
    void DebugButtonClicked(Qt::KeyboardModifiers Modifiers);

private:
    QComboBox* FGroup = nullptr;          // ComboBox1
    QComboBox* FIndex = nullptr;          // ComboBox2
    QSlider* FVolume = nullptr;           // TrackBar1
    QComboBox* FSpotSize = nullptr;       // ComboBox3
    QCheckBox* FNoiseReduction = nullptr; // Switch1
};
