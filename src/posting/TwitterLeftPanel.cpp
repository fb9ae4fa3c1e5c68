/*
 * Turns an earthquake early-warning record into the state and the picture of a panel for a post.
 * SetEEW feeds one record through UpdatePanel (the report texts), SetYuuyo (the countdown) and
 * PlaceMarkers (the chart markers), which all write FState, the only state shared with painting.
 * SetPlateNow writes the plate fields, which a cancel keeps. GetBasePanelBitmap paints a Width by
 * Height image from FState alone, top to bottom with a running y, so it shows whatever the last
 * calls stored.
 */
#include "TwitterLeftPanel.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "eew/EEWPanelLogic.h"
#include "eew/EEWState.h"
#include "eew/Sojihyo.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

QString Hms(TDateTime Value) {
    return FormatDateTime(QStringLiteral("hh:nn:ss"), Value);
}

QColor Argb(TAlphaColor C) {
    return QColor::fromRgba(C);
}

// Background of an intensity box by its class, as on the EEW panel's icons.
QColor ShindoColor(const QString& Text) {
    // Only the first character is tested, so "6弱" and "6強" share a colour; an empty text gets dark
    // grey.
    if (Text.isEmpty()) return QColor(0x30, 0x30, 0x30);
    if (Text.startsWith(QLatin1Char('7'))) return QColor(0xB4, 0x00, 0x68);
    if (Text.startsWith(QLatin1Char('6'))) return QColor(0xA5, 0x00, 0x21);
    if (Text.startsWith(QLatin1Char('5'))) return QColor(0xFF, 0x28, 0x00);
    if (Text.startsWith(QLatin1Char('4'))) return QColor(0xFA, 0xE6, 0x96);
    if (Text.startsWith(QLatin1Char('3'))) return QColor(0x00, 0x41, 0xFF);
    return QColor(0x00, 0xAA, 0xFF);
}

// Values from 4.5 up become split classes; lower ones round to the nearest whole class, floored at
// 0: 4.4 gives "4", 3.5 gives "4", -0.7 gives "0".
QString ShindoClass(float Value) {
    if (Value >= 6.5f) return QStringLiteral("7");
    if (Value >= 6.0f) return QStringLiteral("6強");
    if (Value >= 5.5f) return QStringLiteral("6弱");
    if (Value >= 5.0f) return QStringLiteral("5強");
    if (Value >= 4.5f) return QStringLiteral("5弱");
    return QString::number(std::max(0, static_cast<int>(std::lround(Value))));
}

void Box(QPainter& P, const QRect& R, const QString& Title, const QString& Value) {
    P.fillRect(R, ShindoColor(Value));
    // Dark text only on class 4, whose yellow background is too light for white.
    P.setPen(Value.startsWith(QLatin1Char('4')) ? Qt::black : Qt::white);
    QFont small(QStringLiteral("Noto Sans CJK JP"));
    small.setPixelSize(10);
    P.setFont(small);
    P.drawText(R.adjusted(2, 1, -2, 0), Qt::AlignTop | Qt::AlignHCenter, Title);
    QFont big = small;
    big.setPixelSize(26);
    big.setBold(true);
    P.setFont(big);
    // An empty value keeps the empty-class background but shows "-".
    P.drawText(R.adjusted(0, 10, 0, 0), Qt::AlignCenter, Value.isEmpty() ? QStringLiteral("-") : Value);
}

} // namespace

// Eight colours, indexed by the rounded magnitude clamped to 0..7.
TTwitterLeftPanel::TTwitterLeftPanel()
    : FMagnitudeColors{0xFFC3C3C3, 0xFF525252, 0xFF0000FF, 0xFF008B3C,
                       0xFFFFA500, 0xFFF3670A, 0xFFFF0000, 0xFFBA00FF} {
    ResetControls();
}

void TTwitterLeftPanel::ResetControls() {
    FState = TLeftPanelState();
}

// A null record changes nothing. Without a usable chart the reliability texts keep their last
// values and are only greyed out.
void TTwitterLeftPanel::SetEEW(TEEWRec* Rec, const QImage* Chart, const QString& Reliability,
                               const QString& CorrectedShindo) {
    if (!Rec) return;
    UpdatePanel(*Rec);
    SetYuuyo(*Rec);
    try {
        if (Chart && !Chart->isNull()) {
            // The chart is stored as its colour negative, alpha untouched.
            QImage inverted = Chart->convertToFormat(QImage::Format_ARGB32);
            inverted.invertPixels(QImage::InvertRgb);
            FState.Chart = inverted;
            FState.ReliabilityEnabled = true;
            FState.Reliability = Reliability.isEmpty() ? QStringLiteral("-") : Reliability;
            FState.CorrectedShindo = CorrectedShindo.isEmpty() ? QStringLiteral("-") : CorrectedShindo;
        } else {
            FState.Chart = QImage();
            FState.ReliabilityEnabled = false;
        }
    } catch (const std::exception&) {
    }
}

void TTwitterLeftPanel::UpdatePanel(TEEWRec& R) {
    try {
        // Set before the cancel branch, so a cancel keeps the alert flag of the cancelling record
        // itself.
        FState.AlertTag = R.IsAlert;
        const QString line = QStringLiteral("第 %1").arg(R.ReportNo) +
                             (R.IsFinal ? QStringLiteral(" 報（終） 受信　") : QStringLiteral(" 報 受信　")) +
                             Hms(R.ReportTime);
        // A cancel clears every other field; the plate fields survive because SetPlateNow sets
        // them apart from the records.
        if (R.IsCancel) {
            const bool alert = FState.AlertTag;
            const QImage plate = FState.Plate;
            const QString plateName = FState.PlateName, plateDepth = FState.PlateDepth;
            FState = TLeftPanelState();
            FState.AlertTag = alert;
            FState.Plate = plate;
            FState.PlateName = plateName;
            FState.PlateDepth = plateDepth;
            FState.CancelTag = true;
            FState.ReportLine = line;
            return;
        }
        FState.CancelTag = false;
        FState.ReportLine = line;
        // Magnitude 6.4 gives "6.4": big part "6", small part ".4", colour index lround(6.4) = 6,
        // red.
        const QString magnitude = QString::asprintf("%1.1f", static_cast<double>(R.Magnitude));
        FState.MagnitudeBig = magnitude.left(1);
        FState.MagnitudeSmall = magnitude.right(2);
        FState.MagnitudeColor = FMagnitudeColors[static_cast<std::size_t>(
            std::clamp(static_cast<int>(std::lround(R.Magnitude)), 0, 7))];
        FState.Epicenter = R.EpicenterName;
        FState.OccurTime = Hms(R.OccurTime);
        FState.Position = QString::number(R.Epicenter.Y, 'f', 1) + QStringLiteral("N ") +
                          QString::number(R.Epicenter.X, 'f', 1) + QLatin1Char('E');
        FState.Depth = R.Depth;
        // Too deep for the calculation: no markers, no maximum intensity, no estimate. The
        // record's arrival time is zeroed too, so SetYuuyo takes its last branch for it.
        if (R.DepthInt > 149) {
            FState.PMarker = FState.SMarker = false;
            FState.Result = QStringLiteral("計算範囲外");
            FState.MaxShindo.clear();
            FState.EstShindo = 0;
            FState.EstIcon = false;
            R.SWaveReached = 0;
        } else {
            FState.MaxShindo = R.MaxShindo;
            // No arrival time: the estimate is hidden, and EstShindo keeps its old value, unused
            // while EstIcon is false.
            if (R.SWaveReached <= 0) {
                FState.Result = QStringLiteral("震央距離異常");
                FState.EstIcon = false;
            } else {
                FState.Result = QStringLiteral("正常");
                FState.EstIcon = true;
                FState.EstShindo = R.EstShindo;
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterLeftPanelForm.UpdatePanel"), QString::fromUtf8(e.what()));
    }
}

void TTwitterLeftPanel::SetYuuyo(const TEEWRec& R) {
    try {
        // Unit, caption and colour are reset first, so only the counting branch sets them.
        FState.CountdownUnit = false;
        FState.CountdownCaption.clear();
        FState.CountdownColor = 0xFFFFFFFF;
        if (R.IsCancel) {
            FState.Countdown = QStringLiteral("キャンセル");
            FState.CountdownLarge = false;
            FState.CountdownPointSize = 14;
        } else if (R.SWaveReached > 0) {
            // Seconds left until the main shock; past times count as 0 and show "到達". For 45.8 s
            // left: 45800 ms, s = 45 (truncated), orange since 45 <= 60.
            const long long ms = MilliSecondsBetweenSigned(NowJST(), R.SWaveReached);
            const long long s = ms > 0 ? ms / 1000 : 0;
            if (s == 0) {
                FState.CountdownCaption = QStringLiteral("主要動");
                FState.Countdown = QStringLiteral("到 達");
                FState.CountdownLarge = false;
                FState.CountdownPointSize = 32;
            } else {
                FState.CountdownCaption = QStringLiteral("主要動到達まで");
                FState.CountdownUnit = true;
                FState.Countdown = QString::number(s);
                FState.CountdownLarge = true;
                FState.CountdownPointSize = 40;
                FState.CountdownColor = s <= 10    ? 0xFFFF0000
                                        : s <= 60  ? 0xFFFFA500
                                        : s <= 120 ? 0xFFD3D3D3
                                                   : 0xFFA9A9A9;
            }
        } else {
            // No arrival time: below 151 km the epicentral distance is taken as faulty, otherwise
            // the quake is deep.
            FState.Countdown = R.DepthInt < 151 ? QStringLiteral("震央距離異常") : QStringLiteral("深発地震");
            FState.CountdownLarge = false;
            FState.CountdownPointSize = 14;
        }
        // Markers move only for a live, shallow report; otherwise the previous positions stay.
        if (R.DepthInt < 151 && !R.IsCancel) PlaceMarkers(R);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterLeftPanelForm.SetYuuyo"), QString::fromUtf8(e.what()));
    }
}

void TTwitterLeftPanel::PlaceMarkers(const TEEWRec& R) {
    // The user's distance is computed from FLocation unless it is (0, 0), in which case the shared
    // EpicenterDistance value is read.
    const float locationKm = FLocation.X != 0 || FLocation.Y != 0
                                 ? static_cast<float>(EpicentralDistance(R.Epicenter, FLocation))
                                 : EpicenterDistance.load();
    const TWaveMarkers m = WaveMarkers(FTable, R, NowJST(), locationKm, ChartWidth);
    // Without the table the wave fronts are unknown: only the user's place can be shown.
    FState.PMarker = m.Computed && m.PVisible;
    FState.SMarker = m.Computed && m.SVisible;
    FState.PMarkerX = m.PX;
    FState.SMarkerX = m.SX;
    // The user's marker is shown only when its x falls within 0..ChartWidth-1.
    FState.UserMarkerX = ChartX(locationKm);
    FState.UserMarker = FState.UserMarkerX >= 0 && FState.UserMarkerX < ChartWidth;
}

void TTwitterLeftPanel::SetPlateNow(const QString& Name, int DepthKm, const QImage& Plate) {
    FState.PlateName = Name;
    // Depth 30 gives "30km以下".
    FState.PlateDepth = QString::number(DepthKm) + QStringLiteral("km以下");
    FState.Plate = Plate;
}

QImage TTwitterLeftPanel::GetBasePanelBitmap() const {
    QImage image(Width, Height, QImage::Format_ARGB32);
    // Opaque black, so every area not filled below stays black.
    image.fill(0xFF000000);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString family = QStringLiteral("Noto Sans CJK JP");
    const auto font = [&family](int Px, bool Bold = false) {
        QFont f(family);
        f.setPixelSize(Px);
        f.setBold(Bold);
        return f;
    };
    const auto text = [&p](const QRect& R, int Flags, const QString& T, const QColor& C = Qt::white) {
        p.setPen(C);
        p.drawText(R, Flags, T);
    };

    // Title bar with its two tags.
    p.fillRect(QRect(0, 0, Width, 26), QColor(0x40, 0x40, 0x40));
    p.setFont(font(15, true));
    text(QRect(0, 0, Width, 26), Qt::AlignCenter, QStringLiteral("緊急地震速報"));
    p.setFont(font(11, true));
    if (FState.CancelTag) {
        p.fillRect(QRect(3, 4, 56, 18), QColor(0xFF, 0xD7, 0x00));
        text(QRect(3, 4, 56, 18), Qt::AlignCenter, QStringLiteral("キャンセル"), Qt::black);
    }
    if (FState.AlertTag) {
        p.fillRect(QRect(Width - 43, 4, 40, 18), QColor(0xE0, 0x00, 0x00));
        text(QRect(Width - 43, 4, 40, 18), Qt::AlignCenter, QStringLiteral("警報"));
    }

    // Magnitude and maximum intensity.
    p.fillRect(QRect(4, 30, 110, 70), QColor(0xF0, 0xF0, 0xF0));
    p.setFont(font(12));
    text(QRect(8, 30, 40, 16), Qt::AlignLeft, QStringLiteral("M"), Qt::black);
    p.setFont(font(56, true));
    text(QRect(8, 34, 50, 66), Qt::AlignRight | Qt::AlignVCenter, FState.MagnitudeBig,
         Argb(FState.MagnitudeColor));
    p.setFont(font(28, true));
    text(QRect(60, 50, 54, 46), Qt::AlignLeft | Qt::AlignBottom, FState.MagnitudeSmall,
         Argb(FState.MagnitudeColor));
    Box(p, QRect(120, 30, 114, 70), QStringLiteral("最大震度"), FState.MaxShindo);

    // Report lines.
    p.setFont(font(13));
    int y = 104;
    const QStringList lines = {FState.ReportLine,
                               FState.Epicenter,
                               QStringLiteral("発生時刻　") + FState.OccurTime,
                               QStringLiteral("緯度経度　") + FState.Position,
                               QStringLiteral("深さ　　　") + FState.Depth,
                               QStringLiteral("計算結果　") + FState.Result};
    for (const QString& line : lines) {
        text(QRect(6, y, Width - 12, 19), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 20;
    }

    // Reliability strip.
    p.fillRect(QRect(0, y + 2, Width, 22), QColor(0x20, 0x20, 0x20));
    p.setFont(font(11));
    // Greyed out when the last report came without a chart.
    const QColor strip = FState.ReliabilityEnabled ? Qt::white : QColor(0x70, 0x70, 0x70);
    text(QRect(6, y + 2, 120, 22), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("EEW 信頼度 ") + FState.Reliability, strip);
    text(QRect(120, y + 2, 112, 22), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("修正震度 ") + FState.CorrectedShindo, strip);
    y += 28;

    // The user's location: current and estimated intensity, countdown.
    p.fillRect(QRect(0, y, Width, 22), QColor(0x40, 0x40, 0x40));
    p.setFont(font(12, true));
    text(QRect(0, y, Width, 22), Qt::AlignCenter, QStringLiteral("現在地の予想"));
    y += 26;
    Box(p, QRect(4, y, 56, 60), QStringLiteral("現在震度"), QString());
    Box(p, QRect(64, y, 56, 60), QStringLiteral("予想震度"),
        FState.EstIcon ? ShindoClass(FState.EstShindo) : QString());
    p.setFont(font(11));
    text(QRect(124, y, 110, 16), Qt::AlignLeft, FState.CountdownCaption);
    QFont countdown(FState.CountdownLarge ? QStringLiteral("DejaVu Sans") : family);
    // Point size to pixels at 4/3: 40 gives 53 px, 14 gives 18 px (integer division).
    countdown.setPixelSize(FState.CountdownPointSize * 4 / 3);
    countdown.setWeight(FState.CountdownLarge ? QFont::Black : QFont::Bold);
    p.setFont(countdown);
    // The narrower box leaves room for the "秒" unit drawn at x 212.
    const QRect big = FState.CountdownUnit ? QRect(124, y + 12, 86, 48) : QRect(124, y + 12, 110, 48);
    text(big, Qt::AlignRight | Qt::AlignVCenter, FState.Countdown, Argb(FState.CountdownColor));
    if (FState.CountdownUnit) {
        p.setFont(font(13));
        text(QRect(212, y + 36, 24, 20), Qt::AlignLeft, QStringLiteral("秒"));
    }
    y += 66;

    // Distance chart.
    const QRect chart(0, y, Width, 140);
    p.fillRect(chart, QColor(0x10, 0x10, 0x10));
    if (!FState.Chart.isNull()) p.drawImage(chart, FState.Chart);
    p.setFont(font(10));
    // Labels at 2/7, 4/7 and 6/7 of the chart height above its bottom.
    for (int level : {2, 4, 6})
        text(QRect(0, chart.bottom() - chart.height() * level / 7 - 7, 14, 14), Qt::AlignCenter,
             QString::number(level));
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.drawLine(16, chart.bottom() - 14, Width - 4, chart.bottom() - 14);
    // 0.6 pixels per kilometre, as the chart's markers are placed.
    for (int km : {100, 200, 300}) {
        // 100 km lands at x = 16 + 60 = 76.
        const int x = 16 + static_cast<int>(std::lround(0.6 * km));
        text(QRect(x - 14, chart.bottom() - 13, 28, 13), Qt::AlignCenter, QString::number(km),
             QColor(0xB0, 0xB0, 0xB0));
    }
    text(QRect(Width - 22, chart.bottom() - 13, 20, 13), Qt::AlignCenter, QStringLiteral("km"),
         QColor(0xB0, 0xB0, 0xB0));
    // The markers as on the EEW frame: a small triangle above a line down the chart.
    const auto marker = [&p, &chart](bool Shown, int X, const QColor& Color) {
        if (!Shown) return;
        // Marker positions are relative to ChartLeft, not to the image edge.
        const int x = ChartLeft + X;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Color);
        const QPointF tip[3] = {
            {x - 3.5, chart.top() + 1.0}, {x + 3.5, chart.top() + 1.0}, {x + 0.0, chart.top() + 7.0}};
        p.drawPolygon(tip, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The line runs from under the triangle down to just above the kilometre axis.
        p.fillRect(QRect(x, chart.top() + 7, 2, chart.height() - 22), Color);
    };
    marker(FState.UserMarker, FState.UserMarkerX, QColor(0x00, 0xC0, 0x00));
    marker(FState.PMarker, FState.PMarkerX, QColor(0x30, 0x80, 0xFF));
    marker(FState.SMarker, FState.SMarkerX, QColor(0xFF, 0x20, 0x20));
    y = chart.bottom() + 4;

    // Plate strip.
    p.fillRect(QRect(0, y, Width, 20), QColor(0x40, 0x40, 0x40));
    p.setFont(font(11, true));
    text(QRect(6, y, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("プレート境界面から"));
    text(QRect(140, y, 92, 20), Qt::AlignRight | Qt::AlignVCenter, FState.PlateDepth);
    y += 22;
    // The plate image is scaled into whatever height is left down to the bottom of the panel.
    const QRect plate(0, y, Width, Height - y);
    if (!FState.Plate.isNull()) p.drawImage(plate, FState.Plate);
    p.setFont(font(11));
    // The plate name is drawn over the image, at its lower left.
    text(plate.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignBottom, FState.PlateName);
    return image;
}
