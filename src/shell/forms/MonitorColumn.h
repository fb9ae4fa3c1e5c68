#pragma once

#include "map/LayerCtrl.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStaticText>
#include <QWidget>

#include <functional>

class QRadioButton;

// For a label whose text changes every second but not its width (a clock): fixes its size to that
// of Pattern with every 0 turned into the font's widest digit, so that a new text does not lay out
// the window again.
void FixSizeForDigits(QLabel* Label, const QString& Pattern);

// A label for a clock, whose text changes every second but is made of a few characters: it paints
// each character from a cache of laid-out glyphs, instead of laying out and shaping the whole text
// again at every repaint. Plain one-line text in the label's font, colour and alignment.
class TClockLabel final : public QLabel {
public:
    explicit TClockLabel(QWidget* Parent = nullptr)
        : QLabel(Parent) {}

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    struct TGlyph {
        QStaticText Text;
        qreal Advance = 0;
    };
    QHash<QChar, TGlyph> FGlyphs; // for the current font
};
// Shows intensity glyph ImageIndex (−1: none) at 24 × 24 in Label, which Shown says is showing now;
// the label is left alone, not repainted, when the glyph is the same.
void ShowGlyph(QLabel* Label, int& Shown, int ImageIndex);

// One weather reading for the location box: the hour, rain (mm), temperature (°C), wind (m/s) and its
// direction, the icon and its description.
struct TWeatherView {
    QString Time;
    QString Rain;
    QString Temperature;
    QString Wind;
    QString WindDir;
    QImage Icon;
    QString IconHint;
};

// The main window's monitor column: the view choice above the map ("地図の範囲": 標準 / 西日本) and
// the map box PaintBox2 showing the main bitmap, with the panels drawn over it: the index panel, the
// legend, the location box, the intensity panel (whose rows the main window builds) and the host of
// the time slider. It is what the layer controller shows things in. Main thread only.
class TMonitorColumn final : public QWidget, public TLayerView {
public:
    TMonitorColumn(const QImage& Bitmap, QWidget* Parent);

    // The user chose a view; the main window hands it to the layer controller.
    std::function<void(TMapView)> OnViewChosen;
    // Calls the column passes on to the main window.
    std::function<void(bool DoShow, TPopupSender Sender)> OnPopup;
    std::function<void(const QImage* Bitmap, int Distance, TSelectedPlate Plate)> OnPlateResultEEW;
    std::function<void(bool Visible)> OnShowEEWBase;
    // Images or EEW answers stopped (Text says which) or arrive again (Text empty): the title bar's
    // lamp shows it too.
    std::function<void(bool Stopped, const QString& Text)> OnDataFlow;

    QWidget* MapBox() const { return FMapBox; }
    QWidget* ShindoPanel() const { return FShindoPanel; }
    // The index name, image time and legend, as the capture photographs them.
    QWidget* IndexPanel() const { return FIndexPanel; }
    QWidget* TimeSliderPanel() const { return FTimeSliderPanel; }
    // The location box's place name.
    void SetLocationText(const QString& Text);
    // Keeps the intensity panel in the map's bottom-right corner at its new height.
    void PlaceShindoPanel();
    // Fills the weather box; until the first reading the box stays hidden rather than showing empty
    // labels.
    void SetWeather(const TWeatherView& Weather);
    QWidget* WeatherBox() const { return FWeatherBox; }

    // TLayerView
    void SetIndexName(const QString& Text, TAlphaColor Color) override;
    void SetMonitorTime(const QString& Text) override;
    bool MapShown() const override;
    void SetDataFlow(const TDataFlow& Flow) override;
    void SetScaleImage(const QImage& Image) override;
    void SetLocationGlyph(int ImageIndex, const QString& Hint) override;
    void RepaintMap(const QRegion& Region) override;
    void MapViewChanged(TMapView View) override;
    void ShowEEWBase(bool Visible) override;
    void SetPanelPositionEEW(TPointF Epicenter) override;
    void SetPanelPositionNormal(TMapView View) override;
    void PopupNow(bool DoShow, TPopupSender Sender) override;
    void PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate) override;

private:
    void BuildTopPanel(QWidget* Top);
    void BuildOverlays();
    void PlaceIndexPanel();

    QWidget* FMapBox = nullptr;
    QRadioButton* FStandardButton = nullptr;
    QRadioButton* FWestButton = nullptr;
    QWidget* FIndexPanel = nullptr;
    QLabel* FIndexName = nullptr;  // Label19
    QLabel* FImageTime = nullptr;  // Label28
    QString FImageTimeStyle;       // its style while images arrive
    QLabel* FUpdateStop = nullptr; // "更新停止", shown while images or EEW answers do not arrive
    QLabel* FScaleImage = nullptr;
    QWidget* FLocationState = nullptr;
    QLabel* FLocationLabel = nullptr; // Label20
    QLabel* FLocationGlyph = nullptr; // Glyph5
    int FLocationGlyphIndex = -1;     // the glyph it shows
    QWidget* FWeatherBox = nullptr;
    QLabel* FWeatherIcon = nullptr; // Image3
    QLabel* FWeatherTime = nullptr; // Label25
    QLabel* FWeatherRain = nullptr; // Label26
    QLabel* FWeatherTemp = nullptr; // Label29
    QLabel* FWeatherWind = nullptr; // Label31
    QWidget* FShindoPanel = nullptr;
    QWidget* FTimeSliderPanel = nullptr;
};
