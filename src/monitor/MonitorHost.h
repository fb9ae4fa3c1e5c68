#pragma once

#include "MonitorShared.h"

#include "core/AppState.h"

// What the monitor threads ask of the application above them. The layer controller implements it
// (recolouring the index name, popping up the main window); headless runs use
// THeadlessMonitorHost. Main thread only: the threads call it through SyncToMainThread.
class TMonitorHost {
public:
    virtual ~TMonitorHost() = default;
    // Adds or removes Event in ActiveEvents and shows the new state.
    virtual void SetActiveEvent(TActiveEvent Event, bool Active) = 0;
    // TMainForm.PopupNow.
    virtual void PopupNow(bool DoShow, TPopupSender Sender) = 0;
};

// Without a window: changes ActiveEvents and leaves pop-up requests in PopupShowRequest /
// PopupHideRequest for whoever polls them.
class THeadlessMonitorHost final : public TMonitorHost {
public:
    void SetActiveEvent(TActiveEvent Event, bool Active) override {
        if (Active)
            IncludeActiveEvent(static_cast<int>(Event));
        else
            ExcludeActiveEvent(static_cast<int>(Event));
    }
    void PopupNow(bool DoShow, TPopupSender Sender) override { RequestPopup(DoShow, Sender); }
};
