/*
 * Builds the overlay colour editor and keeps all of its controls in step with one value, FColor,
 * held as 32-bit AARRGGBB. Each edit path (an RGB or HSL bar, the alpha bar, a component box, the
 * code box or the Original swatch) computes a new value and hands it to SetColor. SetColor stores
 * the value and lets ShowColor rewrite every control, while FShowing tells the slider handlers to
 * ignore the value changes that ShowColor itself causes. SetOrgColor starts an edit and clears the
 * dirty flag. Apply reports the colour through ColorEvent and then calls OnClose, while Cancel
 * only calls OnClose.
 */
#include "ColorDialogForm.h"

#include "config/Options.h"
#include "core/Log.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

QString Hex8(TAlphaColor C) {
    // Eight uppercase digits without "#", so 0xFF00A0 becomes "00FF00A0".
    return QString::number(C, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

void PaintSwatch(QLabel* Label, TAlphaColor C, const QString& Caption) {
    const QColor Color = QColor::fromRgba(C);
    // Dark text on light colours, light text on dark ones.
    const bool Light = Color.lightnessF() > 0.45;
    Label->setText(Caption);
    // The label's style sheet draws the swatch; a light colour such as white (lightness 1.0) gets
    // black caption text.
    Label->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border: 1px solid #797979;")
            .arg(Color.name(QColor::HexArgb), Light ? QStringLiteral("black") : QStringLiteral("white")));
}

} // namespace

// ---- TColorTrackBar

TColorTrackBar::TColorTrackBar(QWidget* Parent, TBitmapType Type)
    : QSlider(Qt::Horizontal, Parent)
    , FBitmapType(Type) {
    // Saturation and lightness bars are unit bars; the red, green and blue bars run over a byte.
    const bool Unit = Type == TBitmapType::btSaturation || Type == TBitmapType::btLuminance;
    // Unit bars hold 0..1 in thousandths.
    setRange(0, Unit ? 1000 : 255);
    setValue(Unit ? 500 : 127);
    setMinimumHeight(18);
}

void TColorTrackBar::UpdateLum(float H, float S) {
    // Only the lightness bar keeps hue and saturation, and on any other bar the call does nothing;
    // update() repaints the ramp with the new values.
    if (FBitmapType != TBitmapType::btLuminance) return;
    FHue = H;
    FSat = S;
    update();
}

void TColorTrackBar::UpdateSat(float H, float L) {
    if (FBitmapType != TBitmapType::btSaturation) return;
    FHue = H;
    FLum = L;
    update();
}

QColor TColorTrackBar::RampColor(double F) const {
    // A falls from 255 at F = 0 to 0 at F = 1, so the red ramp runs from white (255,255,255) to
    // pure red (255,0,0), and green and blue do the same; at F = 0.5, A is lround(127.5) = 128.
    const int A = static_cast<int>(std::lround(255 - F * 255));
    switch (FBitmapType) {
    case TBitmapType::btRed:
        return QColor(255, A, A);
    case TBitmapType::btGreen:
        return QColor(A, 255, A);
    case TBitmapType::btBlue:
        return QColor(A, A, 255);
    case TBitmapType::btSaturation:
        // The saturation ramp varies only saturation, using the hue and lightness last passed to
        // UpdateSat.
        return QColor::fromHslF(FHue, static_cast<float>(F), FLum);
    case TBitmapType::btLuminance:
        return QColor::fromHslF(FHue, FSat, static_cast<float>(F));
    }
    return {};
}

double TColorTrackBar::BarValue() const {
    // The range tells the two kinds apart: a maximum of 1000 marks a unit bar, so 456 reads as
    // 0.456, while a byte bar returns its raw value.
    return maximum() == 1000 ? value() / 1000.0 : value();
}

void TColorTrackBar::SetBarValue(double Value) {
    // The inverse of BarValue, rounded: 0.4567 on a unit bar sets 457.
    setValue(static_cast<int>(std::lround(maximum() == 1000 ? Value * 1000 : Value)));
}

void TColorTrackBar::paintEvent(QPaintEvent* Event) {
    try {
        QPainter P(this);
        // The groove is the widget rect inset 4 pixels left and right and cut to an 8-pixel band
        // about the middle: for a bar 18 pixels high it runs from row 5 to row 12.
        const QRect Groove = rect().adjusted(4, height() / 2 - 4, -4, -(height() / 2 - 4));
        for (int X = 0; X < Groove.width(); ++X) {
            // Each pixel column gets the ramp colour at its fraction X / width of the groove.
            P.setPen(RampColor(static_cast<double>(X) / std::max(1, Groove.width())));
            P.drawLine(Groove.left() + X, Groove.top(), Groove.left() + X, Groove.bottom());
        }
        P.end();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TColorTrackBar.FillBitmap"), QString::fromUtf8(E.what()));
    }
    // The slider itself is painted afterwards, over the ramp, and this happens even when the ramp
    // painting threw.
    QSlider::paintEvent(Event);
}

// ---- TColorDialogForm

TColorDialogForm::TColorDialogForm(QWidget* Parent)
    : QFrame(Parent) {
    setObjectName(QStringLiteral("FormBase"));
    setFixedSize(241, 294);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window,
                 QColor::fromRgba(Options ? Options->FOptionsCtrls->PopupBack() : 0xFFF0F0F0));
    setPalette(Pal);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 6, 6, 6);
    Layout->setSpacing(4);

    auto* Swatches = new QHBoxLayout;
    FOriginal = new QLabel(this);
    FOriginal->setObjectName(QStringLiteral("OriginalSwatch"));
    FOriginal->setAlignment(Qt::AlignCenter);
    FOriginal->setFixedHeight(28);
    FOriginal->setCursor(Qt::PointingHandCursor);
    FOriginal->setToolTip(QStringLiteral("元の色に戻す"));
    FOriginal->installEventFilter(this);
    FNew = new QLabel(this);
    FNew->setObjectName(QStringLiteral("NewSwatch"));
    FNew->setAlignment(Qt::AlignCenter);
    FNew->setFixedHeight(28);
    Swatches->addWidget(FOriginal);
    Swatches->addWidget(FNew);
    Layout->addLayout(Swatches);

    auto* CodeRow = new QHBoxLayout;
    CodeRow->addWidget(new QLabel(QStringLiteral("#"), this));
    FCode = new QLineEdit(this);
    FCode->setObjectName(QStringLiteral("ColorCode"));
    // Room for "#" plus eight digits.
    FCode->setMaxLength(9);
    connect(FCode, &QLineEdit::editingFinished, this, [this] { CodeEdited(FCode->text()); });
    CodeRow->addWidget(FCode, 1);
    auto* Dec = new QRadioButton(QStringLiteral("10"), this);
    Dec->setObjectName(QStringLiteral("Decimal"));
    Dec->setChecked(true);
    auto* Hex = new QRadioButton(QStringLiteral("16"), this);
    Hex->setObjectName(QStringLiteral("Hexadecimal"));
    // Only the "16" button is connected: the two radio buttons are mutually exclusive, so its
    // toggled(false) covers the switch back to decimal.
    connect(Hex, &QRadioButton::toggled, this, [this](bool On) { SetIsHex(On); });
    CodeRow->addWidget(Dec);
    CodeRow->addWidget(Hex);
    Layout->addLayout(CodeRow);

    auto* PageButtons = new QHBoxLayout;
    auto* RGB = new QToolButton(this);
    RGB->setText(QStringLiteral("RGB"));
    RGB->setCheckable(true);
    RGB->setChecked(true);
    auto* HSL = new QToolButton(this);
    HSL->setText(QStringLiteral("HSL"));
    HSL->setCheckable(true);
    auto* Group = new QButtonGroup(this);
    // Button ids 0 and 1 match the order of the stacked pages (RGB is added first), and idClicked
    // passes the id to setCurrentIndex at the connect further down.
    Group->addButton(RGB, 0);
    Group->addButton(HSL, 1);
    PageButtons->addWidget(RGB);
    PageButtons->addWidget(HSL);
    PageButtons->addStretch(1);
    Layout->addLayout(PageButtons);

    FPages = new QStackedWidget(this);
    auto* RGBPage = new QWidget(FPages);
    auto* RGBGrid = new QGridLayout(RGBPage);
    RGBGrid->setContentsMargins(0, 0, 0, 0);
    const char* const Names[] = {"Red", "Green", "Blue", "Alpha"};
    FRed = new TColorTrackBar(RGBPage, TBitmapType::btRed);
    FGreen = new TColorTrackBar(RGBPage, TBitmapType::btGreen);
    FBlue = new TColorTrackBar(RGBPage, TBitmapType::btBlue);
    QSlider* RGBBars[] = {FRed, FGreen, FBlue};
    for (int I = 0; I < 3; ++I) {
        RGBGrid->addWidget(new QLabel(QString::fromLatin1(Names[I]), RGBPage), I, 0);
        RGBGrid->addWidget(RGBBars[I], I, 1);
        FBoxes[I] = new QLineEdit(RGBPage);
        FBoxes[I]->setObjectName(QString::fromLatin1(Names[I]) + QStringLiteral("Box"));
        FBoxes[I]->setFixedWidth(40);
        RGBGrid->addWidget(FBoxes[I], I, 2);
        connect(RGBBars[I], &QSlider::valueChanged, this, [this, I](int V) {
            // Value changes made by ShowColor are not edits.
            if (FShowing) return;
            // Red sits at bit 16, green at 8 and blue at 0: setting green (I = 1) to 0xAB in
            // 0xFF123456 gives 0xFF12AB56.
            const int Shift = 16 - 8 * I;
            SetColor((FColor & ~(0xFFu << Shift)) | (static_cast<TAlphaColor>(V) << Shift));
        });
        connect(FBoxes[I], &QLineEdit::editingFinished, this,
                [this, I] { ComponentEdited(I, FBoxes[I]->text()); });
    }
    FPages->addWidget(RGBPage);
    auto* HSLPage = new QWidget(FPages);
    auto* HSLGrid = new QGridLayout(HSLPage);
    HSLGrid->setContentsMargins(0, 0, 0, 0);
    FHue = new QSlider(Qt::Horizontal, HSLPage);
    FHue->setObjectName(QStringLiteral("HueTrack"));
    FHue->setRange(0, 359);
    FSatTrack = new TColorTrackBar(HSLPage, TBitmapType::btSaturation);
    FLumTrack = new TColorTrackBar(HSLPage, TBitmapType::btLuminance);
    HSLGrid->addWidget(new QLabel(QStringLiteral("Hue"), HSLPage), 0, 0);
    HSLGrid->addWidget(FHue, 0, 1);
    HSLGrid->addWidget(new QLabel(QStringLiteral("Sat"), HSLPage), 1, 0);
    HSLGrid->addWidget(FSatTrack, 1, 1);
    HSLGrid->addWidget(new QLabel(QStringLiteral("Lum"), HSLPage), 2, 0);
    HSLGrid->addWidget(FLumTrack, 2, 1);
    const auto FromHsl = [this] {
        if (FShowing) return;
        // The hue bar holds whole degrees 0..359 while fromHslF takes a fraction, hence the
        // division by 360; saturation and lightness come straight from the unit bars.
        QColor C = QColor::fromHslF(FHue->value() / 360.0f, static_cast<float>(FSatTrack->BarValue()),
                                    static_cast<float>(FLumTrack->BarValue()));
        // HSL carries no alpha, so the current alpha byte is kept.
        C.setAlpha(static_cast<int>(FColor >> 24));
        SetColor(C.rgba());
    };
    for (QSlider* S : {FHue, static_cast<QSlider*>(FSatTrack), static_cast<QSlider*>(FLumTrack)})
        connect(S, &QSlider::valueChanged, this, FromHsl);
    FPages->addWidget(HSLPage);
    connect(Group, &QButtonGroup::idClicked, FPages, &QStackedWidget::setCurrentIndex);
    Layout->addWidget(FPages);

    auto* AlphaRow = new QHBoxLayout;
    AlphaRow->addWidget(new QLabel(QStringLiteral("Alpha"), this));
    FAlpha = new QSlider(Qt::Horizontal, this);
    FAlpha->setObjectName(QStringLiteral("AlphaTrack"));
    FAlpha->setRange(0, 255);
    connect(FAlpha, &QSlider::valueChanged, this, [this](int V) {
        if (!FShowing) SetColor((FColor & 0x00FFFFFFu) | (static_cast<TAlphaColor>(V) << 24));
    });
    AlphaRow->addWidget(FAlpha, 1);
    FBoxes[3] = new QLineEdit(this);
    FBoxes[3]->setObjectName(QStringLiteral("AlphaBox"));
    FBoxes[3]->setFixedWidth(40);
    connect(FBoxes[3], &QLineEdit::editingFinished, this, [this] { ComponentEdited(3, FBoxes[3]->text()); });
    AlphaRow->addWidget(FBoxes[3]);
    Layout->addLayout(AlphaRow);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    FCancel = new QToolButton(this);
    FCancel->setObjectName(QStringLiteral("ColorCancel"));
    FCancel->setText(QStringLiteral("取り消し"));
    FApply = new QToolButton(this);
    FApply->setObjectName(QStringLiteral("ColorApply"));
    FApply->setText(QStringLiteral("確定"));
    connect(FApply, &QToolButton::clicked, this, [this] { Apply(); });
    connect(FCancel, &QToolButton::clicked, this, [this] { Cancel(); });
    Buttons->addWidget(FCancel);
    Buttons->addWidget(FApply);
    Layout->addLayout(Buttons);
    // Runs the full refresh once so that every control shows the starting value.
    SetOrgColor(FColor);
}

TColorTrackBar* TColorDialogForm::Track(TBitmapType Type) const {
    switch (Type) {
    case TBitmapType::btRed:
        return FRed;
    case TBitmapType::btGreen:
        return FGreen;
    case TBitmapType::btBlue:
        return FBlue;
    case TBitmapType::btSaturation:
        return FSatTrack;
    case TBitmapType::btLuminance:
        return FLumTrack;
    }
    return nullptr;
}

void TColorDialogForm::SetOrgColor(TAlphaColor Value) {
    FOrgColor = Value;
    PaintSwatch(FOriginal, Value, QStringLiteral("Original"));
    FColor = ~Value; // so that SetColor shows every control
    // SetColor marks the dialog dirty, so the flag is cleared right afterwards: a freshly loaded
    // colour is not an edit.
    SetColor(Value);
    FDirty = false;
    FApply->setEnabled(true);
}

void TColorDialogForm::SetColor(TAlphaColor Value) {
    try {
        // An unchanged value is dropped, with no refresh and no dirty flag.
        if (Value == FColor) return;
        FColor = Value;
        ShowColor();
        FDirty = true;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TColorDialogForm.GetColor"), QString::fromUtf8(E.what()));
    }
}

void TColorDialogForm::ShowColor() {
    FShowing = true;
    const QColor C = QColor::fromRgba(FColor);
    // hslHueF gives -1 for achromatic colours (greys), which is read here as hue 0.
    const float H = std::max(0.0f, C.hslHueF());
    const float S = C.hslSaturationF();
    const float L = C.lightnessF();
    // The modulo keeps a hue that rounds up to 360 within the bar's 0..359 range by turning it
    // into 0.
    FHue->setValue(static_cast<int>(std::lround(H * 360)) % 360);
    FSatTrack->SetBarValue(S);
    FLumTrack->SetBarValue(L);
    // Bar values are set before the ramps are updated; both happen under FShowing, so the bars'
    // valueChanged handlers skip them.
    FSatTrack->UpdateSat(H, L);
    FLumTrack->UpdateLum(H, S);
    FAlpha->setValue(C.alpha());
    FRed->setValue(C.red());
    FGreen->setValue(C.green());
    FBlue->setValue(C.blue());
    for (int I = 0; I < 4; ++I)
        FBoxes[I]->setText(ComponentText(I));
    PaintSwatch(FNew, FColor, QStringLiteral("New"));
    FCode->setText(Hex8(FColor));
    FShowing = false;
}

QString TColorDialogForm::Component(int Value) const {
    // Two padded uppercase digits in hexadecimal mode, plain decimal otherwise: 10 shows as "0A"
    // or "10".
    return FIsHex ? QString::number(Value, 16).toUpper().rightJustified(2, QLatin1Char('0'))
                  : QString::number(Value);
}

QString TColorDialogForm::ComponentText(int Component) const {
    // Alpha is component 3 at bit 24; red, green and blue are components 0..2 at bits 16, 8 and 0.
    const int Shift = Component == 3 ? 24 : 16 - 8 * Component;
    return this->Component(static_cast<int>((FColor >> Shift) & 0xFF));
}

QString TColorDialogForm::CodeText() const {
    return FCode->text();
}

void TColorDialogForm::SetIsHex(bool Hex) {
    try {
        // Only the four component boxes depend on the mode; the bars and the code box stay as they
        // are.
        if (Hex == FIsHex) return;
        FIsHex = Hex;
        for (int I = 0; I < 4; ++I)
            FBoxes[I]->setText(ComponentText(I));
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TColorDialogForm.SetIsHex"), QString::fromUtf8(E.what()));
    }
}

void TColorDialogForm::ComponentEdited(int Component, const QString& Text) {
    if (Component < 0 || Component > 3) return;
    bool Ok = false;
    // The base follows the mode: "1F" is 31 in hexadecimal mode and invalid in decimal mode.
    const int Value = Text.trimmed().toInt(&Ok, FIsHex ? 16 : 10);
    // A value that fails to parse or falls outside 0..255, such as 300, changes nothing.
    if (!Ok || Value < 0 || Value > 255) {
        FBoxes[Component]->setText(ComponentText(Component)); // back to the current component
        return;
    }
    const int Shift = Component == 3 ? 24 : 16 - 8 * Component;
    SetColor((FColor & ~(0xFFu << Shift)) | (static_cast<TAlphaColor>(Value) << Shift));
}

void TColorDialogForm::CodeEdited(const QString& Text) {
    QString Digits = Text.trimmed();
    // One leading "#" or "$" is dropped before the digits are read as hexadecimal.
    if (Digits.startsWith(u'#') || Digits.startsWith(u'$')) Digits.remove(0, 1);
    bool Ok = false;
    const uint Value = Digits.toUInt(&Ok, 16);
    // Eight digits are taken whole. Six digits are taken as opaque, so "12AB34" becomes
    // 0xFF12AB34. Any other length, or bad digits, put the current code back in the box.
    if (Ok && Digits.size() == 8)
        SetColor(Value);
    else if (Ok && Digits.size() == 6)
        SetColor(0xFF000000u | Value);
    else
        FCode->setText(Hex8(FColor));
}

bool TColorDialogForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FOriginal && Event->type() == QEvent::MouseButtonPress) {
        SetColor(FOrgColor);
        // Back on the original, the colour counts as unedited; returning true keeps the press from
        // reaching the label.
        FDirty = false;
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TColorDialogForm::Apply() {
    // The colour goes out before the overlay is closed.
    if (ColorEvent) ColorEvent(Color());
    if (OnClose) OnClose();
}

void TColorDialogForm::Cancel() {
    // Cancel hands out no colour; FColor stays as edited until the next SetOrgColor.
    if (OnClose) OnClose();
}
