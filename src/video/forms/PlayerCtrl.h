#pragma once

#include "YoutubeBrowserForm.h"

#include "core/DemandTimer.h"
#include "video/LiveCamList.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class QWidget;

// The three players and what they do in an EEW: the enabled cameras nearest the epicentre on players
// 1 and 2, the weather channel's live on player 3, the video area popped up, and each player back to
// its earlier video once the EEW is over and its EEW video has run its time. Main thread.
class TPlayerCtrl final : public QObject {
    Q_OBJECT
public:
    // Creates a player in each of Bases (the main window's three player areas).
    TPlayerCtrl(const std::array<QWidget*, 3>& Bases, QObject* Parent = nullptr);
    ~TPlayerCtrl() override;

    void BrowserInit();
    // Plays VideoID (a channel ID picks its live broadcast by Keyword) on PlayerNo 0–2.
    bool PlayVideo(int PlayerNo, const QString& VideoID, const QString& Keyword, int Volume);
    // The next-nearest camera of the current EEW (an index of LiveCamList), −1 without an EEW list.
    int GetLiveCamNo();
    void Reset();
    void ForceStop();

    // Shows (true) or closes the video area: the main window's pop-up for psYoutube.
    std::function<void(bool Show)> OnPopup;
    // A player started a video (for the play history); a player's video button was pressed (the
    // video selection window).
    std::function<void(const TVideoRec& Rec)> OnPlayed;
    std::function<void()> OnChooseVideo;

    TYoutubeBrowserForm* YoutubeBrowser(int PlayerNo) const {
        return FPlayers[static_cast<std::size_t>(PlayerNo)];
    }
    const std::vector<TCamListRec>* EEWCamList() const { return FHasCamList ? &FEEWCamList : nullptr; }
    // The controller's work, every 500 ms while there is something to watch (the start, an EEW's
    // video); an EEW's request for video wakes it. Public for tests that drive it.
    void OnPlayerTimer();

private:
    bool MakeCamList();

    // Owned here, though they sit in the main window's areas (which may go first).
    std::array<QPointer<TYoutubeBrowserForm>, 3> FPlayers{};
    TDemandTimer FTimer{[this] { OnPlayerTimer(); }};
    int FCurrentLiveCamNo = 0;
    bool FIsEEW = false;
    int FTimerCount = 0;
    std::array<bool, 3> FAutoPlayInEEW{};
    bool FFinalEEW = false;
    bool FHasCamList = false;
    std::vector<TCamListRec> FEEWCamList;
};
