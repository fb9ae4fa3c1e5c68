#pragma once

#include "video/LiveHistory.h"
#include "video/VideoSearch.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

// "Youtubeビデオ選択": search the video site, the play history and the catalogue's cameras, and load
// the chosen video into a player. Main thread.
class TLiveCtrlForm final : public QWidget {
    Q_OBJECT
public:
    explicit TLiveCtrlForm(QWidget* Parent = nullptr);
    ~TLiveCtrlForm() override;

    TLiveHistory& LiveHistory() { return *FLiveHistory; }
    const std::vector<PVideoRec>& SearchResultList() const { return FSearchResultList; }
    // Puts Rec's video into the fields while the window is visible.
    void HistorySelected(const TVideoRec& Rec);
    void ShowNow();
    // Takes the search results over and lists them.
    void SetListToListview(std::vector<PVideoRec> List);
    // Opens the search view with Keyword and searches.
    void SearchNow(const QString& Keyword);
    void ShowHistory();
    void ShowCameras();
    // Looks the ID field's video up (normalised first) and shows its title and picture.
    void VideoInfo();
    // A newer catalogue replaced the cameras: the camera list lets go of them.
    void CatalogueReplaced();
    // The debug mode's weather-channel button: the channel's current live, looked up on a worker
    // thread, into the fields; Done is called on the main thread afterwards (tests).
    void WniVideo(std::function<void()> Done = {});

    // Plays (player 0–2, video or channel ID, keyword, volume): the player controller's PlayVideo.
    std::function<bool(int PlayerNo, const QString& VideoID, const QString& Keyword, int Volume)> OnPlay;
    // The play history changed (the main window redraws its list).
    std::function<void()> OnHistoryChanged;
    // Shows a message (tests replace it).
    std::function<void(const QString& Text)> ShowMessage;

    QListWidget* List() const { return FList; }
    QLineEdit* IDEdit() const { return FIDEdit; }
    QLineEdit* TitleEdit() const { return FTitleEdit; }
    QLabel* Picture() const { return FPicture; }
    QPushButton* WniButton() const { return FWniButton; }
    bool Searching() const { return FVideoSearch != nullptr && !FVideoSearch->Finished(); }

protected:
    // The window comes back where the user left it (NonUI.LiveDialogLeft/Top); all options are
    // written when it hides.
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void Select(int Row);
    void Play(int PlayerNo);
    void SearchDone();
    void AddRow(const TVideoRec& Rec, const QString& Text, const QString& Detail);

    std::unique_ptr<TLiveHistory> FLiveHistory;
    bool FShowCommon = false;
    std::vector<PVideoRec> FSearchResultList;
    std::unique_ptr<TVideoSearch> FVideoSearch;
    // What the list shows: its records (not owned), in row order.
    std::vector<const TVideoRec*> FRows;
    enum class TView { vSearch, vHistory, vCameras } FView = TView::vSearch;
    QWidget* FTopPanel = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QLabel* FBusy = nullptr;
    QListWidget* FList = nullptr;
    QLineEdit* FIDEdit = nullptr;
    QLineEdit* FTitleEdit = nullptr;
    QLineEdit* FKeyEdit = nullptr;
    QLabel* FPicture = nullptr;
    QSpinBox* FVolume = nullptr;
    QTimer* FSearchTimeout = nullptr;
    QPushButton* FWniButton = nullptr;
    std::jthread FWniThread;
};
