/*
 * Defines the process-wide flags, pop-up request slots, wake hook and folder paths, plus the
 * helpers that name a pop-up sender, post a request and reset everything.
 */
#include "AppState.h"

#include "Log.h"

std::atomic<bool> AppTerminating{false};
std::atomic<bool> AppReady{false};
std::atomic<bool> DebugMode{false};
std::atomic<TDateTime> AppStartTime{0.0};
std::atomic<TPopupSender> PopupShowRequest{TPopupSender::psNone};
std::atomic<TPopupSender> PopupHideRequest{TPopupSender::psNone};

TWakeHook PopupRequestWake;

QString AppDir;
QString ConfigDir;
QString ShareDir;
QString SoundDir;
QString CaptureDir;
QString LiveImagesDir;
QString DebugDir;

QString PopupSenderName(TPopupSender Sender)
{
    switch (Sender) {
    case TPopupSender::psNone: return QStringLiteral("psNone");
    case TPopupSender::psKyoshin: return QStringLiteral("psKyoshin");
    case TPopupSender::psEEW: return QStringLiteral("psEEW");
    case TPopupSender::psEEWInner: return QStringLiteral("psEEWInner");
    case TPopupSender::psYoutube: return QStringLiteral("psYoutube");
    }
    // Reached only for a value outside the enumerators, giving an empty name.
    return QString();
}

void RequestPopup(bool DoShow, TPopupSender Sender)
{
    (DoShow ? PopupShowRequest : PopupHideRequest) = Sender;
    PopupRequestWake.Ring();
}

void ResetAppState()
{
    AppTerminating = false;
    AppReady = false;
    DebugMode = false;
    AppStartTime = 0.0;
    PopupShowRequest = TPopupSender::psNone;
    PopupHideRequest = TPopupSender::psNone;
    AppDir.clear();
    ConfigDir.clear();
    ShareDir.clear();
    SoundDir.clear();
    CaptureDir.clear();
    LiveImagesDir.clear();
    DebugDir.clear();
    ResetLogState();
}
