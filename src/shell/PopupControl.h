#pragma once

#include "core/AppState.h"

#include <cstdint>

// What the pop-up logic needs of the main window and the options. The main window implements it;
// tests use a fake. Main thread only.
class TPopupHost {
public:
    virtual ~TPopupHost() = default;
    virtual bool IsWindowVisible() const = 0;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // StayOnTop(True) then StayOnTop(False): to the front without staying top-most.
    virtual void BringToFront() = 0;
    virtual void WakeDisplay() = 0;
    // KyoshinAdvanced.StayOnTop / EEW.StayOnTop, KyoshinAdvanced.Wakeup / EEW.Wakeup.
    virtual bool StayOnTopFor(TPopupSender Sender) const = 0;
    virtual bool WakeupFor(TPopupSender Sender) const = 0;
    // NonUI.LastWindowState.
    virtual void SetLastWindowState(bool Visible) = 0;
};

// Who keeps the main window popped up, and whether the user or a pop-up opened it. Main thread only.
class TPopupControl final {
public:
    explicit TPopupControl(TPopupHost& Host) : FHost(Host) {}

    void PopupNow(bool DoShow, TPopupSender Sender);
    // The user showed the window (menu, tray icon): it no longer belongs to a pop-up.
    void PopupByUser();
    // The title bar's minimise button: back to the notification area, every sender forgotten.
    void Minimise();
    // The start-hidden event: hide and forget that a pop-up showed the window.
    void HideAtStart();
    // A press on the empty title bar: the user has taken over the window.
    void ClearPopupBySelf() { FPopupBySelf = false; }
    // Applies the requests worker code left in PopupShowRequest / PopupHideRequest, show first.
    void ApplyRequests();

    bool PopupBySelf() const { return FPopupBySelf; }
    bool HasSender(TPopupSender Sender) const { return (FPopupSenders & Bit(Sender)) != 0; }

private:
    static std::uint8_t Bit(TPopupSender Sender) { return std::uint8_t(1u << static_cast<unsigned>(Sender)); }

    TPopupHost& FHost;
    std::uint8_t FPopupSenders = 0; // set of TPopupSender
    bool FPopupBySelf = false;
};

// Display-scale watch of the housekeeping tick: a change is acted on once it held for one more tick.
class TScaleWatch final {
public:
    explicit TScaleWatch(float Initial) : FScreenScale(Initial) {}
    // True on the tick that should run the scale-change handling.
    bool Check(float Scale);
    float Scale() const { return FScreenScale; }
    // A change was seen and waits one more tick to settle.
    bool Settling() const { return FCheckScaleReserve; }

private:
    float FScreenScale;
    bool FCheckScaleReserve = false;
};
