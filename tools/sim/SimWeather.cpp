/*
 * Derives a weather reading for a place and hour from a fixed integer mix and writes it into the
 * service's hourly-list markup. It also paints the matching icon as a PNG. SimWeatherPage picks an
 * icon code from IconCodes and takes rain, temperature and wind from the same mix, so equal inputs
 * give equal pages. SimWeatherIcon draws exactly the codes in IconCodes, so it can draw every
 * weather icon code a page names.
 */
#include "SimWeather.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Code / 100 chooses the picture: 1 a sun, 2 to 4 a cloud, 3 and 4 with strokes below.
constexpr int IconCodes[] = {100, 101, 200, 201, 202, 300, 313, 400};

// A small deterministic mix of the place and the hour.
int Mix(double Latitude, double Longitude, int Hour) {
    // Coordinates are rounded to hundredths first; the double modulo keeps negative keys within
    // 0..9972.
    const long long Key =
        std::llround(Latitude * 100) * 7919 + std::llround(Longitude * 100) * 104729 + Hour * 31;
    return static_cast<int>(((Key % 9973) + 9973) % 9973);
}

} // namespace

QByteArray SimWeatherPage(double Latitude, double Longitude, int Hour, const QString& SiteURL) {
    // Example: latitude 35, longitude 139 and hour 0 give M = 5742, code 313, rain 2.2,
    // temperature 30 - 8.8 - 5 + 1.2 = 17.4, wind 7 and icon wind_14.png.
    const int M = Mix(Latitude, Longitude, Hour);
    const int Code = IconCodes[M % std::size(IconCodes)];
    // Only codes of 300 and above get rain, from 0.0 to 3.9 mm/h.
    const double Rain = Code >= 300 ? (M % 40) / 10.0 : 0.0;
    // Warmer to the south, cooler at night.
    const double Temperature =
        30.0 - (Latitude - 24.0) * 0.8 - (Hour < 6 || Hour > 19 ? 5.0 : 0.0) + (M % 30) / 10.0;
    const int Wind = 1 + M % 8;
    const int WindIndex = M % 16;
    const QString Icon = SiteURL + QStringLiteral("onebox/img/wxicon/%1.png").arg(Code);
    const QString WindIcon =
        SiteURL + QStringLiteral("onebox/img/wind/wind_%1.png").arg(WindIndex, 2, 10, QLatin1Char('0'));
    // The second row carries only the next hour, which wraps from 23 to 0.
    const QString Page =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">\n"
                       "<title>%1,%2の天気 - ウェザーニュース</title></head>\n<body>\n"
                       "<section class=\"onebox\"><div id=\"flick_list_1hour\" class=\"flick\">\n"
                       "<ul id=\"now__1hour\" class=\"list\">\n"
                       "<li class=\"item\"><div class=\"time\"><p>%3</p></div>\n"
                       "<div class=\"weather\"><img src=\"%4\" alt=\"\"></div>\n"
                       "<div class=\"rain\"><p>%5<span class=\"unit\">mm/h</span></p></div>\n"
                       "<div class=\"temp\"><p>%6<span class=\"unit\">℃</span></p></div>\n"
                       "<div class=\"wind\"><img src=\"%7\" alt=\"\"><p>%8<span "
                       "class=\"unit\">m/s</span></p></div></li>\n"
                       "<li class=\"item\"><div class=\"time\"><p>%9</p></div></li>\n"
                       "</ul></div></section>\n</body></html>\n")
            .arg(Latitude, 0, 'f', 4)
            .arg(Longitude, 0, 'f', 4)
            .arg(Hour)
            .arg(Icon)
            .arg(Rain, 0, 'f', 1)
            .arg(Temperature, 0, 'f', 1)
            .arg(WindIcon)
            .arg(Wind)
            .arg((Hour + 1) % 24);
    return Page.toUtf8();
}

QByteArray SimWeatherIcon(int Code) {
    // A code outside IconCodes, such as 102, gives an empty array.
    if (std::find(std::begin(IconCodes), std::end(IconCodes), Code) == std::end(IconCodes)) return {};
    QImage Image(152, 112, QImage::Format_ARGB32);
    Image.fill(Qt::white);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    const int Kind = Code / 100;
    if (Kind == 1) {
        P.setBrush(QColor(0xFF, 0x8C, 0x00));
        P.setPen(Qt::NoPen);
        P.drawEllipse(QPointF(76, 56), 30, 30);
    }
    // A cloud is drawn for every kind from 2 up and for codes with a nonzero remainder, so 101
    // gets the sun and a cloud.
    if (Kind >= 2 || Code % 100 != 0) {
        P.setBrush(QColor(0x90, 0x90, 0x90));
        P.setPen(Qt::NoPen);
        P.drawEllipse(QPointF(66, 62), 34, 24);
        P.drawEllipse(QPointF(96, 58), 26, 20);
    }
    // Four strokes, at x 50, 66, 82 and 98, blue for kind 3 and pale for kind 4.
    if (Kind == 3 || Kind == 4) {
        P.setPen(QPen(Kind == 3 ? QColor(0x1E, 0x90, 0xFF) : QColor(0xB0, 0xC4, 0xDE), 4));
        for (int X = 50; X <= 100; X += 16)
            P.drawLine(X, 90, X - 6, 104);
    }
    P.end();
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Data;
}
