#pragma once

#include "map/LayerCtrl.h"
#include "posting/AutoCapture.h"
#include "posting/TwitterLeftPanel.h"
#include "posting/TwitterRules.h"

#include <QImage>
#include <QProcess>

#include <functional>
#include <memory>

class TJmaMonitor;
class TTwitterLeftPanelForm;

// The posting side of the running program: the one set of posting rules that the settings window,
// the capture thread and the layer controller share; the capture thread, the GIF capture helper
// process and the capture-folder watcher, which the layer controller starts once its queues exist and
// stops before they go; and the post image panel that each capture photographs. Main thread.
class TPostingLink final : public TLayerPostingLink, public TCaptureSource {
public:
    // Loads the posting rules' settings from the options (the default template on the first start)
    // and starts their timer.
    TPostingLink();
    ~TPostingLink() override;
    TPostingLink(const TPostingLink&) = delete;
    TPostingLink& operator=(const TPostingLink&) = delete;

    TTwitterRules& Rules() { return FRules; }
    TTwitterLeftPanel& LeftPanel() { return FLeftPanel; }
    // The post image panel's window (made at first need) shown in front.
    TTwitterLeftPanelForm& ShowLeftPanelForm();
    TTwitterLeftPanelForm* LeftPanelForm() const { return FLeftPanelForm.get(); }
    // Set while the layer controller runs (EEW.AutoCapture / Twitter.PostAnimatedGif on at its start).
    TAutoCapture* AutoCapture() const { return FAutoCapture.get(); }
    TJmaMonitor* Watcher() const { return FWatcher.get(); }
    // The helper that records each event's live map into the capture folder (tolvo-cli gif-capture
    // --live); running while the watcher is.
    QProcess* GifHelper() const { return FGifHelper.get(); }
    // The helper's executable: tolvo-cli beside this program's. When it is missing no helper runs.
    QString GifHelperProgram;

    // The main window's pictures the capture takes; an unset one gives none. ShindoList gives a null
    // image while the area-intensity list shows no area.
    std::function<QImage()> CaptureMap;
    std::function<QImage()> ShindoList;
    std::function<QImage()> IndexDisplay;

    // TLayerPostingLink
    void Start() override;
    void Stop() override;
    void DoCancel(const TEEWRec& Rec) override;

    // TCaptureSource
    TCaptureParts TakeParts(TEEWFrame* Frame, TEEWRec& Rec) override;
    bool EEWPostingEnabled() const override;

private:
    void StartGifHelper(const QString& Folder);
    void StopGifHelper();

    TTwitterRules FRules;
    TTwitterLeftPanel FLeftPanel;
    std::unique_ptr<TAutoCapture> FAutoCapture;
    std::unique_ptr<TJmaMonitor> FWatcher;
    std::unique_ptr<QProcess> FGifHelper;
    std::unique_ptr<TTwitterLeftPanelForm> FLeftPanelForm;
};
