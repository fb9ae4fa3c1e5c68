/*
 * Ties the posting rules, the automatic capture, the GIF helper process and the capture-folder
 * watcher to the program's options. The constructor loads the rules' settings and starts their
 * timer whether or not options exist. Start creates the capture and the watcher only when their
 * options are on and they are not running yet; Stop frees them in the order capture, helper,
 * watcher, so the folder stops filling while its watcher still exists. TakeParts gathers the main
 * window's pictures and renders the post image panel for each capture.
 */
#include "PostingLink.h"

#include "TwitterLeftPanelForm.h"

#include "eew/forms/EEWFrame.h"
#include "info/JmaMonitor.h"
#include "map/LayerCtrl.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

namespace {

// How long a stop waits for the helper to end; it answers SIGTERM well within a second.
constexpr int HelperStopMs = 5000;

// A fast clock given to this program (the soak's) is the helper's clock too: otherwise it would ask
// the service for seconds the service does not know yet.
QStringList ForwardedClock() {
    // Index 0 is the program's own path, so the scan starts at 1, and the first clock option found
    // wins.
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        // "--clock 10" gives {"--clock", "10"}; a trailing "--clock" with no value after it is
        // skipped.
        if (args[i] == QLatin1String("--clock") && i + 1 < args.size()) return {args[i], args[i + 1]};
        // mid(8) drops the eight characters of "--clock=", so "--clock=10" also gives {"--clock",
        // "10"}.
        if (args[i].startsWith(QLatin1String("--clock="))) return {QStringLiteral("--clock"), args[i].mid(8)};
    }
    // No clock option means no extra arguments, so the helper keeps its own clock.
    return {};
}

} // namespace

TPostingLink::TPostingLink()
    : GifHelperProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tolvo-cli")) {
    if (Options) {
        TOptionsTwitter& twitter = *Options->FOptionsTwitter;
        // An empty stored template is replaced by the default one in the options before the rules
        // copy them.
        if (twitter.EEWItems().isEmpty())
            twitter.SetEEWItems(TTwitterRules::WriteTemplate(TTwitterRules::DefaultTemplate()));
        FRules.SetSettings(TTwitterRuleSettings::FromOptions(twitter));
        const TOptionsEEWPanel& panel = *Options->FOptionsEEWPanel;
        // The eight magnitude colours are passed in order, from Magnitude0 to Magnitude7.
        FLeftPanel.SetMagnitudeColors({panel.Magnitude0(), panel.Magnitude1(), panel.Magnitude2(),
                                       panel.Magnitude3(), panel.Magnitude4(), panel.Magnitude5(),
                                       panel.Magnitude6(), panel.Magnitude7()});
    }
    FRules.Start();
}

TPostingLink::~TPostingLink() {
    // Stop runs before the members go, so a running helper gets the terminate-then-kill sequence.
    Stop();
}

void TPostingLink::Start() {
    if (!Options) return;
    // A repeated Start does not make a second capture, because one already set is kept.
    if (Options->FOptionsEEW->AutoCapture() && !FAutoCapture) {
        FAutoCapture = std::make_unique<TAutoCapture>(
            static_cast<TCaptureSource&>(*this),
            CaptureDir.isEmpty() ? AppDir + QStringLiteral("/Capture") : CaptureDir);
        FAutoCapture->Start();
    }
    if (Options->FOptionsTwitter->PostAnimatedGif() && !FWatcher) {
        // The helper that fills the folder may not have run yet; a watcher of a missing folder would
        // stay off for the whole run.
        const QString folder = AppDir + QStringLiteral("/GifCapture");
        QDir().mkpath(folder);
        // The helper starts before the watcher; when it cannot start, the watcher still runs on
        // whatever reaches the folder.
        StartGifHelper(folder);
        FWatcher = std::make_unique<TJmaMonitor>(folder);
        FWatcher->Start();
    }
}

void TPostingLink::Stop() {
    FAutoCapture.reset();
    StopGifHelper();
    FWatcher.reset();
}

void TPostingLink::StartGifHelper(const QString& Folder) {
    // At most one helper runs; a second call while one is held does nothing.
    if (FGifHelper) return;
    if (!QFileInfo(GifHelperProgram).isExecutable()) {
        AddLog(TLogType::ltInfo, QStringLiteral("TPostingLink.StartGifHelper"),
               QStringLiteral("no GIF capture helper at ") + GifHelperProgram);
        return;
    }
    // Settings come from ConfigDir when it is set, otherwise from AppDir.
    const QString settings =
        QDir(ConfigDir.isEmpty() ? AppDir : ConfigDir).filePath(QStringLiteral("Tolvo.ini"));
    auto helper = std::make_unique<QProcess>();
    helper->setProgram(GifHelperProgram);
    helper->setArguments(QStringList{QStringLiteral("gif-capture"), QStringLiteral("--live"),
                                     QStringLiteral("--folder"), Folder, QStringLiteral("--base"),
                                     Options->FOptionsKyoshinAccess->MonitorBaseURL(),
                                     QStringLiteral("--settings"), settings} +
                         ForwardedClock());
    // What the helper reports goes to a log file of its own, never into a pipe nobody reads.
    helper->setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the output of earlier runs in the same log.
    helper->setStandardOutputFile(AppDir + QStringLiteral("/GifCapture.log"), QIODevice::Append);
    helper->start();
    // waitForStarted waits Qt's default 30 seconds; on failure the unique_ptr frees the process
    // object at return and FGifHelper stays empty.
    if (!helper->waitForStarted()) {
        AddLog(TLogType::ltError, QStringLiteral("TPostingLink.StartGifHelper"), helper->errorString());
        return;
    }
    AddLog(TLogType::ltInfo, QStringLiteral("TPostingLink.StartGifHelper"),
           QStringLiteral("started, process ") + QString::number(helper->processId()));
    FGifHelper = std::move(helper);
}

void TPostingLink::StopGifHelper() {
    if (!FGifHelper) return;
    // Only the process started here is signalled.
    if (FGifHelper->state() != QProcess::NotRunning) {
        FGifHelper->terminate();
        // Up to HelperStopMs for a clean end, then kill and the same wait again.
        if (!FGifHelper->waitForFinished(HelperStopMs)) {
            AddLog(TLogType::ltError, QStringLiteral("TPostingLink.StopGifHelper"),
                   QStringLiteral("no end after SIGTERM; killed"));
            FGifHelper->kill();
            FGifHelper->waitForFinished(HelperStopMs);
        }
    }
    // After a kill, exitStatus reports a crash, so the log line reads "ended abnormally".
    AddLog(TLogType::ltInfo, QStringLiteral("TPostingLink.StopGifHelper"),
           FGifHelper->exitStatus() == QProcess::NormalExit
               ? QStringLiteral("ended, exit code ") + QString::number(FGifHelper->exitCode())
               : QStringLiteral("ended abnormally"));
    FGifHelper.reset();
}

void TPostingLink::DoCancel(const TEEWRec& Rec) {
    FRules.DoCancel(Rec);
}

TCaptureParts TPostingLink::TakeParts(TEEWFrame* Frame, TEEWRec& Rec) {
    TCaptureParts parts;
    if (CaptureMap) parts.Map = CaptureMap();
    if (ShindoList) parts.Shindo = ShindoList();
    if (IndexDisplay) parts.Index = IndexDisplay();
    std::unique_ptr<QImage> chart;
    QString reliability;
    QString corrected;
    if (Frame) {
        chart = Frame->GetReachBoxBitmap();
        const TEEWFrameControls& c = Frame->Controls();
        // The reliability and corrected-intensity texts are taken only while the box is enabled
        // and both labels exist; otherwise they stay empty.
        if (c.ReliabilityBox && c.ReliabilityBox->isEnabled() && c.Reliability && c.CorrectedShindo) {
            reliability = c.Reliability->text();
            corrected = c.CorrectedShindo->text();
        }
    }
    // The location is set before SetEEW, so the panel draws with the current one.
    FLeftPanel.SetLocation(CurrentLocation);
    FLeftPanel.SetEEW(&Rec, chart.get(), reliability, corrected);
    parts.Left = FLeftPanel.GetBasePanelBitmap();
    // A shown panel window repaints with the panel just rendered.
    if (FLeftPanelForm) FLeftPanelForm->update();
    // The box as the frame shows it; one never drawn for this event stays out of the picture.
    if (Frame && Frame->AlarmBoxDrawn() && Frame->AlarmBoxBase() && !Frame->AlarmBoxBase()->isHidden())
        parts.Alarm = Frame->AlarmBoxBase()->grab().toImage();
    return parts;
}

TTwitterLeftPanelForm& TPostingLink::ShowLeftPanelForm() {
    // The window is made once and reused; later calls only show it and bring it to the front.
    if (!FLeftPanelForm) FLeftPanelForm = std::make_unique<TTwitterLeftPanelForm>(FLeftPanel);
    FLeftPanelForm->show();
    FLeftPanelForm->raise();
    return *FLeftPanelForm;
}

bool TPostingLink::EEWPostingEnabled() const {
    // Without options, posting counts as off.
    return Options && Options->FOptionsTwitter->EEWEnabled();
}
