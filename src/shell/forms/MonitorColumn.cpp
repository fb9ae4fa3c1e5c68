/*
 * Builds the monitor column: a top bar whose two radio buttons choose the map view, and under it a
 * box the size of the main bitmap that paints that bitmap with overlay panels placed on it (index
 * and image time, legend, location with weather, intensity panel, time slider host). Callers push
 * text, glyphs, weather and data-flow state in through setters. User choices and forwarded
 * requests go out through optional callbacks (OnViewChosen, OnDataFlow, OnShowEEWBase, OnPopup,
 * OnPlateResultEEW), each called only when set. Overlays have two arrangements, normal and EEW,
 * and each call re-places them. The box keeps a reference to the bitmap, so the bitmap must
 * outlive the column.
 */
#include "MonitorColumn.h"

#include "config/Options.h"
#include "eew/forms/ReferenceTag.h"
#include "map/MapGlyphs.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Gap in pixels between an overlay and the map's edge, and inside each overlay panel.
constexpr int Margin = 4;
// Black at alpha 150 of 255, so the map stays faintly visible under every overlay panel.
const QString OverlayStyle = QStringLiteral("background: rgba(0, 0, 0, 150); border-radius: 4px;");

// Gives "#AARRGGBB", which Qt style sheets accept, so alpha in option colours survives.
QString ColorCss(TAlphaColor Color) {
    return QColor::fromRgba(Color).name(QColor::HexArgb);
}

// Paints the main bitmap stretched over its whole area.
class TBitmapBox final : public QWidget {
public:
    TBitmapBox(const QImage& Bitmap, QWidget* Parent)
        : QWidget(Parent)
        , FBitmap(Bitmap) {
        // Every pixel is painted here: nothing beneath needs painting first, every second.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Region is in the bitmap's pixels: as it is at the bitmap's own size, else the whole box.
    void Repaint(const QRegion& Region) {
        // At the same size, bitmap pixels map one to one onto the box, so only the region is
        // repainted; scaled, the region would not line up, so the whole box is repainted.
        if (FBitmap.size() == size())
            update(Region);
        else
            update();
    }

protected:
    void paintEvent(QPaintEvent* Event) override {
        QPainter painter(this);
        // With no bitmap yet, the box is filled black; an opaque widget must paint every pixel
        // itself.
        if (FBitmap.isNull())
            painter.fillRect(Event->rect(), Qt::black);
        else if (FBitmap.size() == size())
            for (const QRect& r : Event->region()) // only what needs painting
                painter.drawImage(r, FBitmap, r);
        else
            painter.drawImage(rect(), FBitmap);
    }

private:
    // A reference, not a copy: each paint shows the image as it is at that moment, and the image
    // must outlive the box.
    const QImage& FBitmap;
};

// White text on a transparent background lets the panel's dark style show through. The object name
// is set only when one is given.
QLabel* Overlay(QLabel* Label, const QString& Name) {
    if (!Name.isEmpty()) Label->setObjectName(Name);
    Label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return Label;
}

QLabel* OverlayLabel(const QString& Text, QWidget* Parent, const QString& Name = QString()) {
    return Overlay(new QLabel(Text, Parent), Name);
}

} // namespace

// Shown caches the last index, so an unchanged index does not rebuild the pixmap. Any negative
// index becomes -1, so -3 followed by -1 clears the label only once.
void ShowGlyph(QLabel* Label, int& Shown, int ImageIndex) {
    if (ImageIndex < 0) ImageIndex = -1;
    if (ImageIndex == Shown) return;
    Shown = ImageIndex;
    if (ImageIndex < 0)
        Label->clear();
    else
        Label->setPixmap(QPixmap::fromImage(MapGlyph(ImageIndex, 24)));
}

// Draws the text one character at a time from FGlyphs, a cache of prepared static text and advance
// per character. The first pass adds unseen characters and sums the width; the second pass draws.
// Repeated time texts then reuse prepared glyphs and need no new layout.
void TClockLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QString shown = text();
    if (shown.isEmpty()) return;
    const QFont& f = font();
    const QFontMetricsF metrics(f);
    qreal width = 0;
    for (const QChar c : shown) {
        auto glyph = FGlyphs.find(c);
        if (glyph == FGlyphs.end()) {
            TGlyph made{QStaticText(QString(c)), metrics.horizontalAdvance(c)};
            made.Text.setTextFormat(Qt::PlainText);
            made.Text.prepare(QTransform(), f);
            glyph = FGlyphs.insert(c, std::move(made));
        }
        width += glyph->Advance;
    }
    const QRect area = contentsRect();
    // Turns leading and trailing alignment into left or right for the layout direction.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = area.left();
    // For example, a content width of 200 and a text width of 150 centred give x = left + 25.
    if (align & Qt::AlignHCenter)
        x += (area.width() - width) / 2;
    else if (align & Qt::AlignRight)
        x += area.width() - width;
    const qreal height = metrics.height();
    // Centred vertically by default; AlignTop or AlignBottom overrides this. bottom() + 1 is used
    // because QRect::bottom() is top + height - 1.
    qreal y = area.top() + (area.height() - height) / 2;
    if (align & Qt::AlignTop)
        y = area.top();
    else if (align & Qt::AlignBottom)
        y = area.bottom() + 1 - height;
    painter.setFont(f);
    // A disabled label draws in the palette's disabled colour.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const QChar c : shown) {
        // Every character was inserted by the first loop, so this lookup never adds an empty
        // entry.
        const TGlyph& glyph = FGlyphs[c];
        painter.drawStaticText(QPointF(x, y), glyph.Text);
        x += glyph.Advance;
    }
}

// A new font or style changes metrics and shaping, so the cache is dropped and rebuilt on the next
// paint.
void TClockLabel::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) FGlyphs.clear();
    QLabel::changeEvent(Event);
}

// Fixes the label's size for the widest text that Pattern can take. Every '0' is replaced by the
// widest digit of the label's font: if '4' is widest, "0000/00/00 00:00:00" becomes "4444/44/44
// 44:44:44". The label is sized for that text, then its own text is restored.
void FixSizeForDigits(QLabel* Label, const QString& Pattern) {
    QString widest = Pattern;
    const QFontMetrics metrics(Label->font());
    // Starts at '0' and switches only to a strictly wider digit, so ties keep the lower digit.
    QChar digit = u'0';
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(digit)) digit = QChar(c);
    widest.replace(u'0', digit);
    const QString text = Label->text();
    // Polished first so sizeHint includes the label's style sheet.
    Label->ensurePolished();
    Label->setText(widest);
    Label->setFixedSize(Label->sizeHint());
    Label->setText(text);
}

// The map box is fixed at the bitmap's size here, so Repaint takes its region path while the
// bitmap keeps that size. The overlays get their normal places for the standard view, which
// matches the initially checked button.
TMonitorColumn::TMonitorColumn(const QImage& Bitmap, QWidget* Parent)
    : QWidget(Parent) {
    setObjectName(QStringLiteral("MainPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QWidget(this);
    BuildTopPanel(top);
    layout->addWidget(top);
    auto* imagePanel = new QWidget(this);
    imagePanel->setObjectName(QStringLiteral("MainImagePanel"));
    auto* imageLayout = new QVBoxLayout(imagePanel);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    FMapBox = new TBitmapBox(Bitmap, imagePanel);
    FMapBox->setObjectName(QStringLiteral("PaintBox2"));
    FMapBox->setFixedSize(Bitmap.size());
    imageLayout->addWidget(FMapBox);
    // Stretch 1 gives the image panel all spare height below the 32-pixel bar.
    layout->addWidget(imagePanel, 1);
    BuildOverlays();
    SetPanelPositionNormal(TMapView::mvStandard);
}

void TMonitorColumn::BuildTopPanel(QWidget* Top) {
    Top->setObjectName(QStringLiteral("MainPanelTopPanel"));
    Top->setFixedHeight(32);
    Top->setAttribute(Qt::WA_StyledBackground);
    Top->setStyleSheet(
        QStringLiteral("#MainPanelTopPanel { background: #2b2b2b; } QLabel, QRadioButton { color: white; }"
                       " QRadioButton::indicator { width: 10px; height: 10px; border-radius: 6px;"
                       " border: 1px solid #c0c0c0; background: #2b2b2b; }"
                       " QRadioButton::indicator:checked { background: #4da3ff; }"));
    auto* layout = new QHBoxLayout(Top);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(new QLabel(QStringLiteral("地図の範囲"), Top));
    FStandardButton = new QRadioButton(QStringLiteral("標準"), Top);
    FStandardButton->setObjectName(QStringLiteral("RadioButton1"));
    // Checked before the buttons are connected, so building the bar never calls OnViewChosen.
    FStandardButton->setChecked(true);
    FWestButton = new QRadioButton(QStringLiteral("西日本"), Top);
    FWestButton->setObjectName(QStringLiteral("RadioButton2"));
    // The group keeps the two buttons exclusive, so exactly one view is checked.
    auto* group = new QButtonGroup(Top);
    group->addButton(FStandardButton);
    group->addButton(FWestButton);
    layout->addWidget(FStandardButton);
    layout->addWidget(FWestButton);
    layout->addStretch(1);
    // Hosts of the video players, filled by the player feature.
    for (const char* name : {"Player0Base", "Player1Base"}) {
        auto* player = new QWidget(Top);
        player->setObjectName(QString::fromLatin1(name));
        layout->addWidget(player);
    }
    // OnViewChosen is read when a button fires, not when the lambda is made, so a callback set
    // after construction is still used.
    const auto chosen = [this](TMapView View) {
        if (OnViewChosen) OnViewChosen(View);
    };
    // toggled fires for the button turned off as well as the one turned on; reacting only to On
    // gives one callback per switch.
    connect(FStandardButton, &QRadioButton::toggled, this, [chosen](bool On) {
        if (On) chosen(TMapView::mvStandard);
    });
    connect(FWestButton, &QRadioButton::toggled, this, [chosen](bool On) {
        if (On) chosen(TMapView::mvWest);
    });
}

// Every overlay is a child of the map box without a layout, so each is positioned by hand on top
// of the painted bitmap.
void TMonitorColumn::BuildOverlays() {
    // Index panel: the kind's name and the image's time.
    FIndexPanel = new QWidget(FMapBox);
    FIndexPanel->setObjectName(QStringLiteral("IndexPanel"));
    FIndexPanel->setAttribute(Qt::WA_StyledBackground);
    FIndexPanel->setStyleSheet(QStringLiteral("#IndexPanel { %1 }").arg(OverlayStyle));
    auto* indexLayout = new QVBoxLayout(FIndexPanel);
    indexLayout->setContentsMargins(Margin, Margin, Margin, Margin);
    indexLayout->setSpacing(0);
    FIndexName = OverlayLabel(QString(), FIndexPanel, QStringLiteral("Label19"));
    FImageTime = Overlay(new TClockLabel(FIndexPanel), QStringLiteral("Label28"));
    // When Options is set, fonts and the time colour come from its basic settings. Sizes are
    // rounded and kept at least 8 pixels, so 7.4 gives 8 and 12.6 gives 13.
    if (Options) {
        const TOptionsKyoshinBasic& basic = *Options->FOptionsKyoshinBasic;
        QFont indexFont(basic.IndexFontName());
        indexFont.setPixelSize(std::max(8, static_cast<int>(std::lround(basic.IndexFontSize()))));
        indexFont.setBold(basic.IsIndexFontBold());
        FIndexName->setFont(indexFont);
        QFont timeFont(basic.TimeFontName());
        timeFont.setPixelSize(std::max(8, static_cast<int>(std::lround(basic.TimeFontSize()))));
        timeFont.setBold(basic.IsTimeFontBold());
        FImageTime->setFont(timeFont);
        FImageTimeStyle =
            QStringLiteral("color: %1; background: transparent;").arg(ColorCss(basic.TimeFontColor()));
        FImageTime->setStyleSheet(FImageTimeStyle);
    }
    // Read back from the label so it holds the style in effect either way (Overlay's white style
    // when Options is null); SetDataFlow restores it after a stop.
    FImageTimeStyle = FImageTime->styleSheet();
    // A fixed width keeps the index panel from resizing as the time's digits change.
    FixSizeForDigits(FImageTime, QStringLiteral("0000/00/00 00:00:00"));
    FUpdateStop = OverlayLabel(QString(), FIndexPanel, QStringLiteral("UpdateStop"));
    FUpdateStop->setStyleSheet(QStringLiteral(
        "color: white; background: #d01c1c; font-weight: bold; padding: 1px 6px; border-radius: 3px;"));
    FUpdateStop->setVisible(false);
    indexLayout->addWidget(FIndexName);
    indexLayout->addWidget(FImageTime);
    indexLayout->addWidget(FUpdateStop, 0, Qt::AlignLeft);

    // The legend.
    auto* scaleBase = new QWidget(FMapBox);
    scaleBase->setObjectName(QStringLiteral("ScaleBase"));
    scaleBase->setAttribute(Qt::WA_StyledBackground);
    scaleBase->setStyleSheet(QStringLiteral("#ScaleBase { %1 }").arg(OverlayStyle));
    scaleBase->setFixedSize(ScaleImageSize.Width, ScaleImageSize.Height);
    FScaleImage = new QLabel(scaleBase);
    FScaleImage->setObjectName(QStringLiteral("ScaleImage"));
    FScaleImage->setGeometry(0, 0, ScaleImageSize.Width, ScaleImageSize.Height);

    // The location box: the place, how it shakes there now, the weather.
    FLocationState = new QWidget(FMapBox);
    FLocationState->setObjectName(QStringLiteral("LocationState"));
    FLocationState->setAttribute(Qt::WA_StyledBackground);
    FLocationState->setStyleSheet(QStringLiteral("#LocationState { %1 }").arg(OverlayStyle));
    auto* locationLayout = new QVBoxLayout(FLocationState);
    locationLayout->setContentsMargins(Margin, Margin, Margin, Margin);
    locationLayout->setSpacing(2);
    FLocationLabel = OverlayLabel(QString(), FLocationState, QStringLiteral("Label20"));
    locationLayout->addWidget(FLocationLabel);
    auto* nowRow = new QHBoxLayout;
    FLocationGlyph = new QLabel(FLocationState);
    FLocationGlyph->setObjectName(QStringLiteral("Glyph5"));
    FLocationGlyph->setFixedSize(24, 24);
    FLocationGlyph->setStyleSheet(QStringLiteral("background: transparent;"));
    nowRow->addWidget(FLocationGlyph);
    nowRow->addWidget(OverlayLabel(QStringLiteral("現在"), FLocationState));
    nowRow->addWidget(NewReferenceTag(FLocationState));
    nowRow->addStretch(1);
    locationLayout->addLayout(nowRow);
    FWeatherBox = new QWidget(FLocationState);
    FWeatherBox->setObjectName(QStringLiteral("WeatherBox"));
    auto* weatherLayout = new QHBoxLayout(FWeatherBox);
    weatherLayout->setContentsMargins(0, 0, 0, 0);
    weatherLayout->setSpacing(4);
    FWeatherIcon = new QLabel(FWeatherBox);
    FWeatherIcon->setObjectName(QStringLiteral("Image3"));
    FWeatherIcon->setFixedSize(38, 28);
    FWeatherIcon->setScaledContents(true);
    weatherLayout->addWidget(FWeatherIcon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    FWeatherTime = OverlayLabel(QString(), FWeatherBox, QStringLiteral("Label25"));
    FWeatherRain = OverlayLabel(QString(), FWeatherBox, QStringLiteral("Label26"));
    FWeatherTemp = OverlayLabel(QString(), FWeatherBox, QStringLiteral("Label29"));
    FWeatherWind = OverlayLabel(QString(), FWeatherBox, QStringLiteral("Label31"));
    for (QLabel* label : {FWeatherTime, FWeatherRain, FWeatherTemp, FWeatherWind})
        texts->addWidget(label);
    weatherLayout->addLayout(texts, 1);
    // Empty labels say nothing: the box appears with the first weather reading.
    FWeatherBox->hide();
    locationLayout->addWidget(FWeatherBox);

    // Fixed at 260 pixels wide and hidden here; PlaceShindoPanel anchors it to the bottom-right
    // corner by its width.
    FShindoPanel = new QWidget(FMapBox);
    FShindoPanel->setObjectName(QStringLiteral("ShindoPanel"));
    FShindoPanel->setFixedWidth(260);
    FShindoPanel->hide();

    // Filled by the time slider.
    FTimeSliderPanel = new QWidget(FMapBox);
    FTimeSliderPanel->setObjectName(QStringLiteral("TimeSliderPanel"));
    FTimeSliderPanel->hide();
}

// Resized so the location box fits the new text.
void TMonitorColumn::SetLocationText(const QString& Text) {
    FLocationLabel->setText(Text);
    FLocationState->adjustSize();
}

// The fields are joined with fixed labels and units. Showing the box and resizing the location box
// makes the first reading appear.
void TMonitorColumn::SetWeather(const TWeatherView& Weather) {
    FWeatherTime->setText(Weather.Time + QStringLiteral("時の天気"));
    FWeatherRain->setText(QStringLiteral("降水　") + Weather.Rain + QStringLiteral(" mm"));
    FWeatherTemp->setText(QStringLiteral("気温　") + Weather.Temperature + QStringLiteral("℃"));
    FWeatherWind->setText(QStringLiteral("風　　") + Weather.Wind + QStringLiteral(" m (") + Weather.WindDir +
                          QLatin1Char(')'));
    FWeatherIcon->setPixmap(QPixmap::fromImage(Weather.Icon));
    FWeatherIcon->setToolTip(Weather.IconHint);
    FWeatherBox->show();
    FLocationState->adjustSize();
}

void TMonitorColumn::PlaceIndexPanel() {
    FIndexPanel->adjustSize();
    FIndexPanel->move(Margin, Margin);
}

// Bottom-right corner: in an 800×600 box, a 260×120 panel goes to (536, 476). A visible time
// slider sits to its left, aligned with the bottom.
void TMonitorColumn::PlaceShindoPanel() {
    FShindoPanel->move(FMapBox->width() - FShindoPanel->width() - Margin,
                       FMapBox->height() - FShindoPanel->height() - Margin);
    if (FTimeSliderPanel->isVisible())
        FTimeSliderPanel->move(FShindoPanel->x() - FTimeSliderPanel->width() - Margin,
                               FMapBox->height() - FTimeSliderPanel->height() - Margin);
}

void TMonitorColumn::SetIndexName(const QString& Text, TAlphaColor Color) {
    FIndexName->setText(Text);
    FIndexName->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ColorCss(Color)));
    PlaceIndexPanel();
}

void TMonitorColumn::SetMonitorTime(const QString& Text) {
    // Of fixed size: the panel stays as it is and where it is (on the right during an EEW).
    FImageTime->setText(Text);
}

// The red banner shows when Flow.Stopped(); only ImagesStopped greys the image time. The panel is
// re-placed because the banner's visibility changes its size, then the stop state and text go to
// OnDataFlow.
void TMonitorColumn::SetDataFlow(const TDataFlow& Flow) {
    const QString text = DataFlowText(Flow);
    FUpdateStop->setText(text);
    FUpdateStop->setVisible(Flow.Stopped());
    // The time of the last image stays, greyed and struck through once it is no longer now.
    FImageTime->setStyleSheet(
        Flow.ImagesStopped
            ? QStringLiteral("color: #9a9a9a; background: transparent; text-decoration: line-through;")
            : FImageTimeStyle);
    FImageTime->setToolTip(Flow.ImagesStopped ? QStringLiteral("最後に受信した画像の時刻です") : QString());
    PlaceIndexPanel();
    if (OnDataFlow) OnDataFlow(Flow.Stopped(), text);
}

void TMonitorColumn::SetScaleImage(const QImage& Image) {
    FScaleImage->setPixmap(QPixmap::fromImage(Image));
}

void TMonitorColumn::SetLocationGlyph(int ImageIndex, const QString& Hint) {
    ShowGlyph(FLocationGlyph, FLocationGlyphIndex, ImageIndex);
    FLocationGlyph->setToolTip(Hint);
}

// FMapBox is only ever assigned a TBitmapBox, in the constructor, which this cast relies on.
void TMonitorColumn::RepaintMap(const QRegion& Region) {
    static_cast<TBitmapBox*>(FMapBox)->Repaint(Region);
}

bool TMonitorColumn::MapShown() const {
    return FMapBox->isVisible();
}

void TMonitorColumn::MapViewChanged(TMapView View) {
    // Only the buttons follow: the layer controller already shows the view.
    QRadioButton* button = View == TMapView::mvWest ? FWestButton : FStandardButton;
    // With signals blocked, setting the button does not fire toggled, so OnViewChosen is not
    // called back for a view that is already shown.
    const QSignalBlocker blockStandard(FStandardButton);
    const QSignalBlocker blockWest(FWestButton);
    button->setChecked(true);
}

void TMonitorColumn::ShowEEWBase(bool Visible) {
    if (OnShowEEWBase) OnShowEEWBase(Visible);
}

void TMonitorColumn::SetPanelPositionEEW(TPointF Epicenter) {
    FTimeSliderPanel->hide();
    FLocationState->hide();
    auto* scale = FScaleImage->parentWidget();
    // Keep the index and the legend away from the side of the map where the report's waves run.
    const bool eastern =
        (Epicenter.Y < 31 && Epicenter.X > 136) || (Epicenter.Y < 40.7f && Epicenter.X > 139.3f);
    PlaceIndexPanel();
    // For example, X 142, Y 38 meets the second test: the index stays top-left with the legend
    // under it. X 135, Y 34 meets neither test: both move to the top-right corner.
    if (eastern) {
        scale->move(Margin, FIndexPanel->y() + FIndexPanel->height() + Margin);
    } else {
        FIndexPanel->move(FMapBox->width() - FIndexPanel->width() - Margin, Margin);
        scale->move(FMapBox->width() - scale->width() - Margin,
                    FIndexPanel->y() + FIndexPanel->height() + Margin);
    }
}

// Undoes the EEW arrangement: the index goes top-left, the location box shows again, and the
// legend goes under the index for the west view, else to the bottom-left corner. The intensity
// panel and the time slider are placed last.
void TMonitorColumn::SetPanelPositionNormal(TMapView View) {
    PlaceIndexPanel();
    // The time slider shows again once it is there (an EEW hides it).
    if (!FTimeSliderPanel->children().isEmpty()) FTimeSliderPanel->show();
    FLocationState->show();
    FLocationState->adjustSize();
    FLocationState->move(Margin, 163);
    auto* scale = FScaleImage->parentWidget();
    if (View == TMapView::mvWest)
        scale->move(Margin, FIndexPanel->y() + FIndexPanel->height() + Margin);
    else
        scale->move(Margin, FMapBox->height() - scale->height() - Margin);
    PlaceShindoPanel();
}

// Forwarded only when OnPopup is set; otherwise the request is dropped.
void TMonitorColumn::PopupNow(bool DoShow, TPopupSender Sender) {
    if (OnPopup) OnPopup(DoShow, Sender);
}

// Forwarded only when OnPlateResultEEW is set; the bitmap pointer is passed through unchanged.
void TMonitorColumn::PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate) {
    if (OnPlateResultEEW) OnPlateResultEEW(Bitmap, Distance, Plate);
}
