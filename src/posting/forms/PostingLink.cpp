#include "PostingLink.h"

#include "TwitterLeftPanelForm.h"

#include "eew/forms/EEWFrame.h"
#include "info/JmaMonitor.h"
#include "map/LayerCtrl.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Log.h"

#include <QDir>
#include <QLabel>
#include <QWidget>

TPostingLink::TPostingLink() {
    if (Options) {
        TOptionsTwitter& twitter = *Options->FOptionsTwitter;
        if (twitter.EEWItems().isEmpty())
            twitter.SetEEWItems(TTwitterRules::WriteTemplate(TTwitterRules::DefaultTemplate()));
        FRules.SetSettings(TTwitterRuleSettings::FromOptions(twitter));
        const TOptionsEEWPanel& panel = *Options->FOptionsEEWPanel;
        FLeftPanel.SetMagnitudeColors({panel.Magnitude0(), panel.Magnitude1(), panel.Magnitude2(),
                                       panel.Magnitude3(), panel.Magnitude4(), panel.Magnitude5(),
                                       panel.Magnitude6(), panel.Magnitude7()});
    }
    FRules.Start();
}

TPostingLink::~TPostingLink() {
    Stop();
}

void TPostingLink::Start() {
    if (!Options) return;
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
        FWatcher = std::make_unique<TJmaMonitor>(folder);
        FWatcher->Start();
    }
}

void TPostingLink::Stop() {
    FAutoCapture.reset();
    FWatcher.reset();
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
        if (c.ReliabilityBox && c.ReliabilityBox->isEnabled() && c.Reliability && c.CorrectedShindo) {
            reliability = c.Reliability->text();
            corrected = c.CorrectedShindo->text();
        }
    }
    FLeftPanel.SetLocation(CurrentLocation);
    FLeftPanel.SetEEW(&Rec, chart.get(), reliability, corrected);
    parts.Left = FLeftPanel.GetBasePanelBitmap();
    if (FLeftPanelForm) FLeftPanelForm->update();
    // The box as the frame shows it; one never drawn for this event stays out of the picture.
    if (Frame && Frame->AlarmBoxDrawn() && Frame->AlarmBoxBase() && !Frame->AlarmBoxBase()->isHidden())
        parts.Alarm = Frame->AlarmBoxBase()->grab().toImage();
    return parts;
}

TTwitterLeftPanelForm& TPostingLink::ShowLeftPanelForm() {
    if (!FLeftPanelForm) FLeftPanelForm = std::make_unique<TTwitterLeftPanelForm>(FLeftPanel);
    FLeftPanelForm->show();
    FLeftPanelForm->raise();
    return *FLeftPanelForm;
}

bool TPostingLink::EEWPostingEnabled() const {
    return Options && Options->FOptionsTwitter->EEWEnabled();
}
