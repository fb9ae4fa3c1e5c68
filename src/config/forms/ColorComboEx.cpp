/*
 * Builds the colour chooser row: a white, bordered frame holding a 14-pixel swatch, the colour's
 * hexadecimal text and a borderless glyph button. The glyph only forwards its click to
 * OnGlyphClick. SetColor is the one path that repaints the swatch, rewrites the text and calls
 * OnChange, and the constructor runs it once so the row starts by showing its default value.
 */
#include "ColorComboEx.h"

#include "core/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <exception>

QString ColorHexText(TAlphaColor Color) {
    // Pads to eight digits so the alpha byte and leading zero bytes always show: 0x0000FF80 gives
    // "#0000FF80".
    return QLatin1Char('#') + QString::number(Color, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

TColorComboEx::TColorComboEx(QWidget* Parent)
    : QWidget(Parent) {
    setObjectName(QStringLiteral("ColorComboEx"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("TColorComboEx, #ColorComboEx { background: white; border: 1px solid #797979; }"));
    setMinimumSize(100, 22);
    setFixedHeight(22);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(4, 4, 2, 4);
    Layout->setSpacing(4);
    FColorBox = new QWidget(this);
    FColorBox->setObjectName(QStringLiteral("ColorBox"));
    FColorBox->setFixedWidth(14);
    FColorBox->setAttribute(Qt::WA_StyledBackground);
    Layout->addWidget(FColorBox);
    FLabel = new QLabel(this);
    QFont F = FLabel->font();
    // 10.5 * 72 / 96 = 7.875 points for the label text.
    F.setPointSizeF(10.5 * 72.0 / 96.0);
    FLabel->setFont(F);
    FLabel->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    Layout->addWidget(FLabel, 1);
    FGlyph = new QToolButton(this);
    FGlyph->setObjectName(QStringLiteral("ColorGlyph"));
    FGlyph->setText(QStringLiteral("▼"));
    FGlyph->setToolTip(QStringLiteral("色を選択"));
    FGlyph->setFixedSize(18, 16);
    FGlyph->setAutoRaise(true);
    FGlyph->setStyleSheet(QStringLiteral("border: none;"));
    Layout->addWidget(FGlyph);
    connect(FGlyph, &QToolButton::clicked, this, [this] {
        try {
            if (OnGlyphClick) OnGlyphClick(*this);
        } catch (const std::exception& E) {
            // An exception from the click handler is logged here and does not leave the slot.
            AddErrorLog(QStringLiteral("TColorComboEx.GlyphOnClick"), QString::fromLocal8Bit(E.what()));
        }
    });
    SetColor(FColor);
}

void TColorComboEx::SetColor(TAlphaColor Value) {
    try {
        FColor = Value;
        FColorBox->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #797979;")
                                     .arg(QColor::fromRgba(Value).name(QColor::HexArgb)));
        FLabel->setText(ColorHexText(Value));
        // Runs on every set, including the constructor's; there OnChange is still unassigned, so
        // nothing is called.
        if (OnChange) OnChange();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TColorComboEx.SetColor"), QString::fromLocal8Bit(E.what()));
    }
}
