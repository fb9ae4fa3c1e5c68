#pragma once

#include "core/Types.h"

#include <QFrame>
#include <QSlider>

#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QToolButton;

enum class TBitmapType { btRed, btGreen, btBlue, btSaturation, btLuminance };

// A track bar whose groove shows what its value does to the colour: a red, green or blue ramp, or the
// saturation or lightness ramp of the other two HSL components. Main thread only.
class TColorTrackBar final : public QSlider {
public:
    TColorTrackBar(QWidget* Parent, TBitmapType Type);
    TBitmapType BitmapType() const { return FBitmapType; }
    // Saturation and lightness bars keep the other two components for their ramps.
    void UpdateLum(float H, float S);
    void UpdateSat(float H, float L);
    // The ramp's colour at fraction F of the bar.
    QColor RampColor(double F) const;
    // A value of 0..1 (saturation, lightness) or 0..255 (red, green, blue).
    double BarValue() const;
    void SetBarValue(double Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TBitmapType FBitmapType;
    float FHue = 0.5f;
    float FSat = 0.5f;
    float FLum = 0.5f;
};

// The colour dialog of the options window: shown as an overlay inside it, it edits one colour by
// red, green, blue, hue, saturation, lightness and alpha, or as "#AARRGGBB", beside the original.
// Apply hands the colour to ColorEvent. Main thread only.
class TColorDialogForm final : public QFrame {
public:
    explicit TColorDialogForm(QWidget* Parent);

    TAlphaColor Color() const { return FColor; }
    void SetColor(TAlphaColor Value);
    // The colour the dialog starts from; the "Original" swatch keeps it.
    void SetOrgColor(TAlphaColor Value);
    bool Dirty() const { return FDirty; }
    bool IsHex() const { return FIsHex; }
    void SetIsHex(bool Hex);
    // A component box (0 red, 1 green, 2 blue, 3 alpha) edited to Text: an integer 0..255 (hexadecimal
    // in "16" mode) replaces that component; anything else puts the box back.
    void ComponentEdited(int Component, const QString& Text);
    // The colour-code box edited: eight (or six, opaque) hexadecimal digits, with or without "#".
    void CodeEdited(const QString& Text);
    QString ComponentText(int Component) const;
    QString CodeText() const;
    void Apply();
    void Cancel();

    std::function<void(TAlphaColor)> ColorEvent;
    // The dialog is done (applied or cancelled): the window hides its overlay.
    std::function<void()> OnClose;

    TColorTrackBar* Track(TBitmapType Type) const;

protected:
    // A click on the "Original" swatch takes the original colour back.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowColor();
    QString Component(int Value) const;

    TAlphaColor FColor = 0xFFFFFFFF;
    TAlphaColor FOrgColor = 0xFFFFFFFF;
    bool FDirty = false;
    bool FIsHex = false;
    bool FShowing = false;
    QLabel* FOriginal = nullptr;
    QLabel* FNew = nullptr;
    QLineEdit* FCode = nullptr;
    QLineEdit* FBoxes[4] = {};
    TColorTrackBar* FRed = nullptr;
    TColorTrackBar* FGreen = nullptr;
    TColorTrackBar* FBlue = nullptr;
    TColorTrackBar* FSatTrack = nullptr;
    TColorTrackBar* FLumTrack = nullptr;
    QSlider* FHue = nullptr;
    QSlider* FAlpha = nullptr;
    QStackedWidget* FPages = nullptr;
    QToolButton* FApply = nullptr;
    QToolButton* FCancel = nullptr;
};
