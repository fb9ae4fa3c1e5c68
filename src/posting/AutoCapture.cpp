/*
 * Turns an EEW capture request into a saved PNG and, optionally, a posting candidate. The capture
 * thread pops requests from CaptureQueue and calls MainJob, which goes to the main thread through
 * SyncToMainThread only to collect the pictures and the posting switch from the TCaptureSource.
 * Back on the worker, ComposeCapture lays the pictures together and SaveCapture writes them under
 * the folder from CaptureBaseName, pushing the saved file to TwitterRecList when posting is on.
 */
#include "AutoCapture.h"

#include "TwitterRules.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "eew/EEWState.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <chrono>
#include <exception>

QImage ComposeCapture(const TCaptureParts& Parts, float EpicenterLatitude) {
    if (Parts.Map.isNull()) return QImage();
    // Converting gives a separate ARGB32 image to paint on and leaves Parts.Map untouched; the
    // painter's scope ends before the map is drawn into the result, so every overlay is finished
    // first.
    QImage map = Parts.Map.convertToFormat(QImage::Format_ARGB32);
    {
        QPainter p(&map);
        if (!Parts.Shindo.isNull()) p.drawImage(4, 4, Parts.Shindo);
        // The index display sits right of the area list with a 4-pixel gap: a list 200 pixels wide
        // puts it at x = 208, and with no list it takes x = 4.
        if (!Parts.Index.isNull())
            p.drawImage(Parts.Shindo.isNull() ? 4 : 4 + Parts.Shindo.width() + 4, 4, Parts.Index);
        if (!Parts.Alarm.isNull()) {
            // Northern events keep the box clear of Hokkaido at the top.
            const int x = map.width() - Parts.Alarm.width() - 4;
            const int y = EpicenterLatitude > 40.0f ? map.height() - Parts.Alarm.height() - 4 : 4;
            p.drawImage(x, y, Parts.Alarm);
        }
    }
    const int left = Parts.Left.isNull() ? 0 : Parts.Left.width();
    // The result is widened by the panel's width: an 800×600 map with a 300-pixel panel gives
    // 1100×600, with the map at x = 300 and the panel scaled into the left 300×600.
    QImage out(map.width() + left, map.height(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(left, 0, map);
    if (left > 0) p.drawImage(QRect(0, 0, left, map.height()), Parts.Left);
    return out;
}

QString CaptureBaseName(const QString& CaptureFolder, const TEEWRec& Rec) {
    QString id;
    for (const QChar c : Rec.ReportID)
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') id.append(c);
    if (id.isEmpty()) id = QStringLiteral("unknown");
    return CaptureFolder + QLatin1Char('/') + id +
           QStringLiteral("/CapturedImage%1").arg(Rec.ReportNo, 3, 10, QLatin1Char('0'));
}

QString SaveCapture(const TCaptureParts& Parts, const TEEWRec& Rec, const QString& CaptureFolder,
                    bool EEWEnabled) {
    try {
        const QString base = CaptureBaseName(CaptureFolder, Rec);
        QDir().mkpath(QFileInfo(base).path());
        if (DebugMode) {
            QFile text(base + QStringLiteral(".txt"));
            if (text.open(QIODevice::WriteOnly | QIODevice::Truncate)) text.write(Rec.ToString().toUtf8());
        }
        const QImage picture = ComposeCapture(Parts, Rec.Epicenter.Y);
        if (picture.isNull()) return QString();
        const QString path = base + QStringLiteral(".png");
        if (!picture.save(path, "PNG")) {
            AddErrorLog(QStringLiteral("TAutoCapture.MainJob"), QStringLiteral("cannot write ") + path);
            return QString();
        }
        // A refused candidate is only logged; the picture stays saved and its path is still
        // returned.
        if (EEWEnabled && TwitterRecList) {
            auto candidate = std::make_unique<TTwitterRec>();
            candidate->TwitterType = TTwitterType::ttEEW;
            candidate->DateTime = NowJST();
            candidate->SubRec = std::make_unique<TEEWRec>();
            Rec.Assign(candidate->SubRec.get());
            candidate->Filename = path;
            if (!TwitterRecList->Push(candidate, TwitterRecListTag))
                AddLog(TLogType::ltTwitter, QStringLiteral("TAutoCapture.MainJob"),
                       QStringLiteral("the candidate list is full; ") + path +
                           QStringLiteral(" not offered for posting"));
        }
        return path;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TAutoCapture.MainJob"), QString::fromUtf8(e.what()));
        return QString();
    }
}

TAutoCapture::TAutoCapture(TCaptureSource& Source, QString CaptureFolder)
    : FSource(Source)
    , FCaptureFolder(std::move(CaptureFolder)) {}

TAutoCapture::~TAutoCapture() {
    // The loop reads FSource and FCaptureFolder, so it must end before those members are
    // destroyed.
    FThread.Stop();
}

void TAutoCapture::Start() {
    FThread.Start([this] { Execute(); }, "AutoCapture");
}

void TAutoCapture::Stop() {
    FThread.Stop();
}

void TAutoCapture::Execute() {
    while (!FThread.Terminated() && !AppTerminating) {
        try {
            // The request and its report are freed when the turn ends, handled or not.
            if (std::unique_ptr<TAutoCaptureRec> rec = PopThreadList(CaptureQueue.get())) {
                if (rec->EEWRec) MainJob(*rec);
                continue; // more may wait
            }
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TAutoCapture.Execute"), QString::fromUtf8(e.what()));
        }
        // Waits up to 100 ms on FSignal between polls; a turn that throws is logged and then takes
        // the same wait, so a failing request cannot spin the loop.
        FSignal.WaitFor(std::chrono::milliseconds(100));
    }
}

QString TAutoCapture::MainJob(TAutoCaptureRec& Rec) {
    if (!Rec.EEWRec) return QString();
    TCaptureParts parts;
    bool offer = false;
    // The lambda fills parts and offer by reference and catches its own exceptions, which leaves
    // parts empty on failure; taken is false when a stop request or shutdown abandoned the call.
    const bool taken = SyncToMainThread(
        [&] {
            try {
                parts = FSource.TakeParts(Rec.EEWFrame, *Rec.EEWRec);
                offer = FSource.EEWPostingEnabled();
            } catch (const std::exception& e) {
                AddErrorLog(QStringLiteral("TAutoCapture.MainJob_Synchronize"), QString::fromUtf8(e.what()));
            }
        },
        FThread.TerminatedFlag());
    if (!taken || parts.Map.isNull()) return QString();
    // TakeParts may have changed the report, so the saved text and the candidate carry the changed
    // version.
    return SaveCapture(parts, *Rec.EEWRec, FCaptureFolder, offer);
}
