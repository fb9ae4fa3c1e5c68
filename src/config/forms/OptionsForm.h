#pragma once

#include "config/forms/AdvancedOptionsView.h"
#include "core/Types.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class TColorComboEx;
class TColorDialogForm;
class TLocationPicker;
class QPushButton;
class TNumberBoxEx;
class TOptions;
class TOptionsItem;
class TOptionsItemList;
class TOptionsMapColorList;

// The options window "設定": the basic view (five hand-made pages: 一般, 現在地, EEW通知, モニタ地図,
// 震度地図) and the advanced view (every option list as a generated page). A change on a page puts the
// window into the edit state: until that page is applied or cancelled no other page or view can be
// chosen. Main thread only.
class TOptionsForm final : public QWidget {
public:
    enum class TBasicPage { bpGeneral, bpLocation, bpNotification, bpMonitorMap, bpIntMap };

    explicit TOptionsForm(TOptions& Options, QWidget* Parent = nullptr);
    ~TOptionsForm() override;

    // Selects the view (unless edits are pending) and shows the window.
    void ShowBasic();
    void ShowAdvanced();
    bool IsAdvancedView() const;
    bool TabLocked() const { return FLink.TabLocked; }
    QString TitleText() const;

    // A basic page button: nothing while edits are pending (then false).
    bool SelectBasicPage(TBasicPage Page);
    TBasicPage BasicPage() const { return FPage; }

    // Edit state of the basic view.
    void CtrlOnChange();
    void ClearEditState();
    // Apply, cancel and defaults of the shown basic page. Apply refuses (with a message, writing
    // nothing) a value outside its option's range; then false.
    bool BasicApply();
    void BasicCancel();
    void BasicDefaults();

    // Notification page.
    void SetNotificationOptions(int Slot);
    void AddListItem();
    void DeleteListItem();
    void MoveListItem(int Direction);
    // Plays the item chosen in "ここから選択" for the selected level; false when nothing was queued.
    bool ListenItem();
    // A sample notification of the selected level; Shift starts a new test event, Ctrl sends a cancel.
    bool SampleNotification(Qt::KeyboardModifiers Modifiers);
    void ClearTestEvent();

    // Map page: draws the preview from the page's controls.
    void UpdatePreview();
    const QImage& PreviewImage() const { return FPreview; }
    void SetPreviewScale(double Scale);
    double PreviewScale() const { return FPreviewScale; }

    // Location page: the map with its look-ups, and the address box.
    TLocationPicker* LocationPicker() const { return FPicker; }
    QLineEdit* AddressBox() const { return FAddressBox; }
    // "地図表示": shows the map page (once; the button stays disabled after it).
    bool ShowMap();

    TAdvancedOptionsView* Advanced() const { return FAdvanced; }
    // The colour dialog over the window (LayoutForPopupBase), for the colour rows of both views.
    TColorDialogForm* ColorDialog() const { return FColorDialog; }
    void ShowColorDialog(TColorComboEx& Combo);
    void HidePopup();
    bool PopupShown() const;
    // Messages, questions and the after-apply hook; tests and the shell replace them.
    TOptionsWindowLink& Link() { return FLink; }
    // Random(N): a uniform integer 0 .. N-1 (tests fix it).
    std::function<int(int)> Random;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Enter applies (the colour in the colour dialog, else the shown page), Esc cancels the colour
    // dialog or the pending edits, and with nothing pending closes the window.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    struct TCheckBinding {
        QCheckBox* Box;
        TOptionsItem* Item;
    };
    struct TNumberBinding {
        TNumberBoxEx* Box;
        TOptionsItem* Item;
    };

    QWidget* BuildBasicView();
    QWidget* BuildGeneralPage();
    QWidget* BuildLocationPage();
    QWidget* BuildNotificationPage();
    QWidget* BuildMapPage();
    QCheckBox* NewCheck(QWidget* Parent, const QString& Name);
    void LoadGeneralPage(bool Defaults);
    void ApplyGeneralPage();
    void LoadLocationPage(bool Defaults);
    bool ApplyLocationPage();
    void NotificationApply();
    void NotificationDefault();
    void ShowThreshold(int Slot);
    void LoadMapPage(bool Defaults);
    bool ApplyMapPage();
    TOptionsMapColorList& MapList() const;
    int Slot() const;
    void ShowVolume();
    void SetTitle();

    TOptions& FOptions;
    TOptionsWindowLink FLink;
    TBasicPage FPage = TBasicPage::bpGeneral;
    bool FIsIntMap = false;
    bool FLoading = false; // the program fills the controls
    QStackedWidget* FViews = nullptr;
    QStackedWidget* FBasicPages = nullptr;
    QLabel* FTitle = nullptr;
    std::vector<QToolButton*> FPageButtons;
    QWidget* FBasicBar = nullptr;
    QToolButton* FBasicApplyButton = nullptr;
    QToolButton* FBasicCancelButton = nullptr;
    QToolButton* FBasicDefaultButton = nullptr;
    TAdvancedOptionsView* FAdvanced = nullptr;
    // General page
    std::vector<TCheckBinding> FGeneralChecks;
    std::vector<TNumberBinding> FGeneralNumbers;
    // Location page
    QTableWidget* FGrid = nullptr;
    QLineEdit* FAddressBox = nullptr;
    QWidget* FMapArea = nullptr;
    QPushButton* FMapButton = nullptr;
    TLocationPicker* FPicker = nullptr;
    // Notification page
    QComboBox* FLevelBox = nullptr;
    QLabel* FThresholdLabel = nullptr;
    TNumberBoxEx* FThreshold = nullptr;
    QCheckBox* FAudioCheck = nullptr;
    QSlider* FVolume = nullptr;
    QLabel* FVolumeLabel = nullptr;
    QCheckBox* FPopupCheck = nullptr;
    QCheckBox* FYoutubeCheck = nullptr;
    QListWidget* FListBox1 = nullptr;
    QListWidget* FListBox2 = nullptr;
    QGroupBox* FTestGroup = nullptr;
    QLineEdit* FTestTime = nullptr;
    QLineEdit* FTestReportNo = nullptr;
    QString FTestEventID;
    int FTestReportNumber = 1;
    // Map page
    std::vector<std::pair<QCheckBox*, const char*>> FMapChecks;
    std::vector<std::pair<TColorComboEx*, const char*>> FMapColors;
    TNumberBoxEx* FKenkyoBlend = nullptr;
    QScrollArea* FPreviewArea = nullptr;
    QLabel* FPreviewLabel = nullptr;
    QSlider* FZoom = nullptr;
    QLabel* FZoomLabel = nullptr;
    QImage FPreview;
    QWidget* FPopupBase = nullptr;
    TColorDialogForm* FColorDialog = nullptr;
    double FPreviewScale = 0.2;
};
