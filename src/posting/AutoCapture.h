#pragma once

#include "core/EEWTypes.h"

#include <QImage>
#include <QString>

// The composite picture of one EEW report: the post image panel on the left, the map on the right
// with the monitor's index display, the area-intensity list and the warned-area box laid over it.
// The pictures are taken on the main thread; composing and saving run on the capture thread.

struct TCaptureParts {
    QImage Map;    // the current map; without it there is no capture
    QImage Left;   // the post image panel
    QImage Shindo; // the area-intensity list, null when it shows no area
    QImage Index;  // the index display
    QImage Alarm;  // the warned-area box, null when it was never drawn
};

// Any thread. Null without a map.
QImage ComposeCapture(const TCaptureParts& Parts, float EpicenterLatitude);

// CaptureDir/<report ID>/CapturedImage<report number, three digits>, without extension. The report
// ID is reduced to letters, digits, "-" and "_", so the file stays inside CaptureDir.
QString CaptureBaseName(const QString& CaptureFolder, const TEEWRec& Rec);

// Saves the composite as base name + ".png" (and, in debug mode, the report as ".txt") and, when
// EEWEnabled, hands a post candidate to TwitterRecList. The saved path, or empty. Any thread.
QString SaveCapture(const TCaptureParts& Parts, const TEEWRec& Rec, const QString& CaptureFolder,
                    bool EEWEnabled);
