#pragma once

#include "video/VideoTypes.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTableWidget;

// "ライブビデオの管理": the camera catalogue in a grid, with one camera's fields to edit, add or delete,
// saving, trying a camera on player 3 and a scan of every camera. Main thread.
class TManageLiveCamForm final : public QWidget {
    Q_OBJECT
public:
    explicit TManageLiveCamForm(QWidget* Parent = nullptr);

    // Fills the grid (the first time the window is shown).
    void LoadData();
    void New();
    void Apply();
    void Delete();
    void Cancel();
    void Save();
    // A newer catalogue replaced the cameras: the grid shows the new ones unless an edit is pending.
    void CatalogueReplaced();
    // Looks the video-ID field up (a channel first resolved to its live video); Ctrl: the field
    // becomes the video's channel ID instead.
    void SearchVideo(bool Ctrl);
    // "全走査": tries every enabled camera on player 3 in turn; a camera stays enabled only when its
    // video plays within nine checks a second apart. The button turns into "Stop", which ends it.
    void FullScan();
    void StopScan();
    bool Scanning() const { return FScanIndex >= 0; }
    // Time between two checks of whether player 3 plays (tests shorten it).
    int ScanCheckMs = 1000;

    // Player 3: play (ID, keyword, volume) and stop; whether it is playing. Set by the owner.
    std::function<bool(const QString& VideoID, const QString& Keyword, int Volume)> OnPlay3;
    std::function<void()> OnStop3;
    std::function<bool()> IsPlaying3;
    // Questions and messages (tests replace them): Ask answers yes/no.
    std::function<bool(const QString& Text)> Ask;
    std::function<void(const QString& Text)> ShowMessage;

    QTableWidget* Grid() const { return FGrid; }
    QLineEdit* VideoIDEdit() const { return FVideoID; }
    QLineEdit* KeyEdit() const { return FKey; }
    QComboBox* PrefBox() const { return FPref; }
    QComboBox* CityBox() const { return FCity; }
    QLabel* TitleLabel() const { return FTitle; }
    bool CanSave() const { return FCanSave; }

protected:
    // The window comes back where the user left it (NonUI.ManageLiveCamFormLeft/Top).
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void FillGrid();
    void Select(int Row);
    void FillCities(const QString& Pref);
    void ChooseCity(int Index);
    void Edited();
    void SetEditing(bool On);
    void ScanCamera();
    void ScanCheck();
    void ScanCameraDone(bool Played);

    TLiveCamRec FCurrentCamRec;
    int FCurrentIndex = -1;
    bool FDataLoaded = false;
    bool FIsEditing = false;
    bool FIsEditingDirty = false;
    bool FCanSave = false;
    bool FFilling = false;
    QLabel* FVersion = nullptr;
    QTableWidget* FGrid = nullptr;
    QComboBox* FPref = nullptr;
    QComboBox* FCity = nullptr;
    QLineEdit* FCode = nullptr;
    QLineEdit* FLat = nullptr;
    QLineEdit* FLon = nullptr;
    QLineEdit* FVideoID = nullptr;
    QLineEdit* FKey = nullptr;
    QCheckBox* FEnabled = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FThumb = nullptr;
    QPushButton* FScanButton = nullptr;
    QProgressBar* FScanProgress = nullptr;
    QTimer* FScanTimer = nullptr;
    int FScanIndex = -1; // camera being scanned; −1: no scan
    int FScanChecks = 0;
};
