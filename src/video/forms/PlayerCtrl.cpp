/*
 * Drives the three players through an EEW. A demand timer ticks while something is pending. When
 * an auto-play request comes with a known epicentre, it sorts the live cameras by distance into a
 * list that players 1 and 2 draw from through GetLiveCamNo, and starts each wanted player's EEW
 * video. Once the EEW event ends it drops the list. It keeps ticking until no auto-started player
 * still shows its EEW video, then closes the video area through OnPopup. Each player's OnPlayed
 * and OnChooseVideo are forwarded to the controller's callbacks of the same names.
 */
#include "PlayerCtrl.h"

#include "YoutubeBrowserForm.h"

#include "config/Options.h"
#include "core/Log.h"
#include "core/SharedQueues.h"
#include "eew/EEWState.h"
#include "video/LiveCtrl.h"

#include <exception>

TPlayerCtrl::TPlayerCtrl(const std::array<QWidget*, 3>& Bases, QObject* Parent)
    : QObject(Parent) {
    if (Options && Options->FOptionsVideo->WniTitle() == QStringLiteral("LIVE ウェザーニュースLiVE"))
        Options->FOptionsVideo->SetWniTitle(QStringLiteral("ウェザーニュースLiVE"));
    // Each player is placed in its base area with its number 0–2. Its callbacks capture this
    // controller, which the destructor deletes the players before losing.
    for (int i = 0; i < 3; ++i) {
        auto* player = new TYoutubeBrowserForm;
        player->Init(Bases[static_cast<std::size_t>(i)], i);
        player->GetLiveCamNo = [this] { return GetLiveCamNo(); };
        player->OnPlayed = [this](const TVideoRec& Rec) {
            if (OnPlayed) OnPlayed(Rec);
        };
        player->OnChooseVideo = [this] {
            if (OnChooseVideo) OnChooseVideo();
        };
        FPlayers[static_cast<std::size_t>(i)] = player;
    }
    // Ticks come at most every 500 ms. The wake hook lets an EEW's video request call for a tick
    // without waiting for the timer to be running already.
    FTimer.SetSpacing(500);
    AutoPlayWake.Set([this] { FTimer.Request(); });
    FTimer.Start();
}

TPlayerCtrl::~TPlayerCtrl() {
    // The hook is cleared before the timer stops, so a late request cannot reach this controller.
    // A player already destroyed with its base area leaves a null QPointer, and deleting null does
    // nothing.
    AutoPlayWake.Set({});
    FTimer.Stop();
    for (const QPointer<TYoutubeBrowserForm>& player : FPlayers)
        delete player.data();
}

void TPlayerCtrl::BrowserInit() {
    for (TYoutubeBrowserForm* player : FPlayers)
        if (player) player->BrowserInit();
}

bool TPlayerCtrl::PlayVideo(int PlayerNo, const QString& VideoID, const QString& Keyword, int Volume) {
    // Only players 0–2 and a non-empty ID. A 24-character ID is resolved here to the live video
    // for Keyword, and an empty result fails before any player is touched.
    if (VideoID.isEmpty() || PlayerNo < 0 || PlayerNo > 2) return false;
    QString id = VideoID;
    if (id.size() == 24) {
        id = GetLiveVideoID(id, Keyword);
        if (id.isEmpty()) return false;
    }
    if (TYoutubeBrowserForm* player = FPlayers[static_cast<std::size_t>(PlayerNo)])
        player->PlayVideo(id, QString(), Volume);
    return true;
}

// Each call hands out the next camera in distance order and advances the counter even past the
// end. With three cameras, calls return their LiveCamList indexes in order, then −1 until
// MakeCamList starts a new list.
int TPlayerCtrl::GetLiveCamNo() {
    if (!FHasCamList) return -1;
    const int no = FCurrentLiveCamNo++;
    return no < static_cast<int>(FEEWCamList.size()) ? FEEWCamList[static_cast<std::size_t>(no)].index : -1;
}

void TPlayerCtrl::Reset() {
    for (TYoutubeBrowserForm* player : FPlayers)
        if (player) player->Reset();
}

void TPlayerCtrl::ForceStop() {
    for (TYoutubeBrowserForm* player : FPlayers)
        if (player && player->IsPlaying()) player->StopVideo();
}

// Needs a non-empty LiveCamList and an epicentre whose X isn't 0. A sort that yields nothing keeps
// the previous list and counter. An exception is logged and counts as failure.
bool TPlayerCtrl::MakeCamList() {
    try {
        const TPointF epicentre = CurrentEEWEpicenter.load();
        if (!LiveCamList || LiveCamList->empty() || epicentre.X == 0) return false;
        std::vector<TCamListRec> list = SortCamerasByDistance(*LiveCamList, epicentre);
        if (list.empty()) return false;
        FEEWCamList = std::move(list);
        FHasCamList = true;
        FCurrentLiveCamNo = 0;
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TPlayerCtrl.MakeCamList"), QString::fromUtf8(e.what()));
        return false;
    }
}

void TPlayerCtrl::OnPlayerTimer() {
    // The fourth tick loads the player pages, once; the counter stops at 4.
    if (FTimerCount < 4 && ++FTimerCount == 4) BrowserInit();
    // A request that finds no camera list keeps AutoPlayRequest set, so the next tick tries again.
    if (AutoPlayRequest && !FIsEEW) {
        FFinalEEW = false;
        if (MakeCamList()) {
            FIsEEW = true;
            AutoPlayRequest = false;
            const bool all = Options && Options->FOptionsEEW->AutoPlayInAllEEW();
            const TOptionsVideo* video = Options ? Options->FOptionsVideo.get() : nullptr;
            // Without video options every player plays. The all-EEW switch overrides the
            // per-player flags.
            const std::array<bool, 3> wanted{all || !video || video->Player0Auto(),
                                             all || !video || video->Player1Auto(),
                                             all || !video || video->Player2Auto()};
            bool any = false;
            for (std::size_t i = 0; i < 3; ++i) {
                FAutoPlayInEEW[i] = wanted[i];
                if (wanted[i] && FPlayers[i]) FPlayers[i]->StartEEWVideo();
                any = any || wanted[i];
            }
            // The area pops up only when at least one player was asked to start.
            if (any && OnPopup) OnPopup(true);
        }
    } else if (FIsEEW && !IsActiveEvent(TActiveEvent::aeEEW)) {
        // The EEW event has ended. The epicentre is reset so that the next MakeCamList needs a new
        // one, and the wind-down phase begins.
        FIsEEW = false;
        FHasCamList = false;
        FEEWCamList.clear();
        CurrentEEWEpicenter = TPointF{};
        FFinalEEW = true;
    }
    if (FFinalEEW) {
        // The video area closes once no auto-started player still shows its EEW video. A player back
        // on the user's earlier video (or one that kept the weather live it already showed) does not
        // hold the area open: the user's own videos would otherwise keep the window up for good.
        bool playing = false;
        for (std::size_t i = 0; i < 3; ++i)
            playing = playing || (FAutoPlayInEEW[i] && FPlayers[i] && FPlayers[i]->PlayingEEWVideo());
        if (!playing) {
            if (OnPopup) OnPopup(false);
            FFinalEEW = false;
        }
    }
    // Another tick is scheduled during start-up, a pending request, an EEW or its wind-down.
    // Otherwise the timer waits for AutoPlayWake.
    if (FTimerCount < 4 || AutoPlayRequest || FIsEEW || FFinalEEW) FTimer.RunWithin(0);
}
