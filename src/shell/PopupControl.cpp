/*
 * Records which senders keep the main window popped up, one bit per sender in FPopupSenders, and
 * whether a pop-up or the user opened it. A show sets the sender's bit and shows the window only
 * if it is hidden. A hide clears the bit and hides the window only when no sender remains and a
 * pop-up opened it. Each TPopupControl entry point reports the resulting visibility through
 * SetLastWindowState. TScaleWatch delays acting on a display-scale change by one tick.
 */
#include "PopupControl.h"

#include "core/Log.h"

namespace {

QString VisibleText(bool Visible) { return Visible ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

void TPopupControl::PopupNow(bool DoShow, TPopupSender Sender)
{
    const QString name = PopupSenderName(Sender);
    if (DoShow) {
        // Showing for the same sender twice leaves a single bit, so one hide from that sender
        // clears it.
        FPopupSenders |= Bit(Sender);
        if (DebugMode)
            AddLog(TLogType::ltDebug,
                   QStringLiteral("Show(") + name + QStringLiteral(") Visible:") + VisibleText(FHost.IsWindowVisible()),
                   QString());
        if (!FHost.IsWindowVisible()) {
            FHost.ShowWindow();
            // Only a window this call made visible is marked as a pop-up's, so a window the user
            // already had open stays the user's.
            FPopupBySelf = true;
        }
        if (FHost.StayOnTopFor(Sender))
            FHost.BringToFront();
        if (FHost.WakeupFor(Sender))
            FHost.WakeDisplay();
    } else {
        FPopupSenders &= std::uint8_t(~Bit(Sender));
        if (DebugMode)
            AddLog(TLogType::ltDebug,
                   QStringLiteral("Hide(") + name + QStringLiteral(") Visible:") + VisibleText(FHost.IsWindowVisible()),
                   QString());
        // A window the user opened is never hidden by the end of a pop-up.
        if (FPopupSenders == 0 && FPopupBySelf) {
            FHost.HideWindow();
            FPopupBySelf = false;
        }
    }
    FHost.SetLastWindowState(FHost.IsWindowVisible());
}

void TPopupControl::PopupByUser()
{
    FHost.ShowWindow();
    FPopupBySelf = false;
    FHost.SetLastWindowState(FHost.IsWindowVisible());
}

void TPopupControl::Minimise()
{
    FHost.HideWindow();
    FPopupBySelf = false;
    FPopupSenders = 0;
    FHost.SetLastWindowState(false);
}

void TPopupControl::HideAtStart()
{
    FHost.HideWindow();
    FPopupBySelf = false;
    FHost.SetLastWindowState(FHost.IsWindowVisible());
}

void TPopupControl::ApplyRequests()
{
    // exchange reads and clears each request in one step, so a request a worker stores after this
    // line waits for the next call. Between calls, only the latest request of each kind is kept.
    const TPopupSender show = PopupShowRequest.exchange(TPopupSender::psNone);
    if (show != TPopupSender::psNone)
        PopupNow(true, show);
    const TPopupSender hide = PopupHideRequest.exchange(TPopupSender::psNone);
    if (hide != TPopupSender::psNone)
        PopupNow(false, hide);
}

bool TScaleWatch::Check(float Scale)
{
    // Example: starting at 1.0, calls with 1.25, 1.25, 1.25 return false (change recorded), true,
    // false. A further change while settling restarts the wait.
    if (Scale != FScreenScale) {
        FScreenScale = Scale;
        FCheckScaleReserve = true;
        return false;
    }
    if (FCheckScaleReserve) {
        FCheckScaleReserve = false;
        return true;
    }
    return false;
}
