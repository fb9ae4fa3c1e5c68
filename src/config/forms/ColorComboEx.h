#pragma once

#include "core/Types.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// Text of a colour as the chooser shows it: "#" and eight hexadecimal digits AARRGGBB.
QString ColorHexText(TAlphaColor Color);

// A colour chooser row of the options pages (100 x 22): a swatch, the colour as "#AARRGGBB" and a
// picker glyph that opens the colour dialog. Main thread only.
class TColorComboEx final : public QWidget {
public:
    explicit TColorComboEx(QWidget* Parent = nullptr);

    TAlphaColor Color() const { return FColor; }
    // Shows Value and calls OnChange, also when the program sets it: loading a page enters the edit
    // state, which the page's load then clears.
    void SetColor(TAlphaColor Value);
    // The dialog's answer.
    void ColorEvent(TAlphaColor Value) { SetColor(Value); }

    std::function<void()> OnChange;
    // The glyph was clicked; the options window opens its colour dialog for this combo.
    std::function<void(TColorComboEx&)> OnGlyphClick;

    QLabel* Label() const { return FLabel; }
    QWidget* Swatch() const { return FColorBox; }
    QToolButton* Glyph() const { return FGlyph; }

private:
    TAlphaColor FColor = 0xFFFFFFFF;
    QWidget* FColorBox = nullptr;
    QLabel* FLabel = nullptr;
    QToolButton* FGlyph = nullptr;
};
