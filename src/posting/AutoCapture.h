#pragma once

#include "core/EEWTypes.h"
#include "core/WorkerThread.h"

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

// Where the pictures of a capture come from: the map, the main window's index display and area list,
// the post image panel and the requesting frame's warned-area box. Main thread only.
class TCaptureSource {
public:
    virtual ~TCaptureSource() = default;
    // The pictures of one capture of Rec, asked for by Frame (null: no frame). The post image panel
    // takes Rec and may change it (a deep event loses its S-wave time). A null map: no capture.
    virtual TCaptureParts TakeParts(TEEWFrame* Frame, TEEWRec& Rec) = 0;
    // Whether a saved picture is offered to the posting rules (Twitter.EEWEnabled).
    virtual bool EEWPostingEnabled() const = 0;
};

// The capture thread: takes the EEW frames' requests from CaptureQueue, has the pictures taken on
// the main thread, and composes and saves each report's picture in its event's folder under
// CaptureFolder, offering it to the posting rules.
//
// Threads: created, started and freed on the main thread (with the layer controller, before
// CaptureQueue goes); the loop runs on its own thread, polls the queue every 100 ms and reaches the
// screen only through SyncToMainThread, which a stop request or shutdown abandons.
class TAutoCapture final {
public:
    TAutoCapture(TCaptureSource& Source, QString CaptureFolder);
    ~TAutoCapture();
    TAutoCapture(const TAutoCapture&) = delete;
    TAutoCapture& operator=(const TAutoCapture&) = delete;

    void Start();
    // Stops the loop and waits for it.
    void Stop();

    // One request: the saved picture's path, or empty. Capture thread (tests: any thread but the main
    // one, or the main thread itself, where the screen step runs at once).
    QString MainJob(TAutoCaptureRec& Rec);

private:
    void Execute();

    TCaptureSource& FSource;
    QString FCaptureFolder;
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
};
