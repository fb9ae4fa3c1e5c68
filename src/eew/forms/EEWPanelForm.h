#pragma once

#include "EEWFrame.h"

#include "eew/EEWPanelLink.h"
#include "eew/Sojihyo.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;

// The EEW panel: up to three earthquakes at once, one TEEWFrame each on a tab without visible tabs,
// chosen with a header button per frame (its text is the event's report ID). The frame of the event
// with display priority is brought to the front, and that event becomes PriorityReportID.
//
// Main thread only. Create it (it makes its three frames), give it the layer controller's
// travel-time table and OnShowArea, and hand it to the layer controller as its TEEWPanelLink; free
// it after the layer controller (its destructor stops the frames' chart threads).
class TEEWPanelForm final : public QWidget, public TEEWPanelLink {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 532;
    static constexpr int PanelHeight = 430;
    static constexpr int FrameCount = 3;

    explicit TEEWPanelForm(QWidget* Parent = nullptr);
    ~TEEWPanelForm() override;

    // Shows (true) or hides the main window's area holding this panel (AlarmTest).
    std::function<void(bool)> OnShowArea;

    // The layer controller's table (not owned, may be null: the wave markers then stay hidden).
    void SetTravelTimeTable(const TSojihyoList* Table);

    // TEEWPanelLink
    void EEWBegin() override;
    void EEWEEnd() override;
    void AddEEWRec(const TEEWRec& Rec) override;
    bool HasPriority(const QString& ReportID) override;
    bool UpdateAlarmBox(std::unique_ptr<TAlarmListRec>& Rec) override;
    void DoCapture(const TEEWRec& Rec) override;
    void DoCancel(const TEEWRec& Rec) override;
    void DeactivateFramesExcept(const std::vector<TEEWRec>& Active) override;

    // Chooses the frame in front and PriorityReportID from the active frames (EEWPanel.DisplayPriority).
    void CheckDisplayPriority();
    // Resets all three frames and clears PriorityReportID.
    void ClearLists();
    void ResetAll() { ClearLists(); }
    TEEWFrame* GetEEWFrameByReportID(const QString& ReportID) const;
    TEEWFrame* GetEEWFrame(int Index) const;
    bool IsFrameActive(const QString& ReportID) const;
    bool FrameExists(const QString& ReportID) const;
    // Deactivates the active frame showing ReportID.
    void SetFrameDisabled(const QString& ReportID);
    // Shows or hides the panel's area (OnShowArea); shown, it turns to the first frame. Text is not
    // shown anywhere.
    void AlarmTest(bool AEnabled, const QString& Text);
    // The last report handed to the panel since EEW mode began (null when none).
    const TEEWRec* LastEEWRec() const { return FLastEEWRec.get(); }

    // The header button pressed (null when none) and the tabs; the click and copy handlers.
    QPushButton* CurrentHeader() const { return FCurrentHeader; }
    QPushButton* HeaderButton(int Index) const;
    QTabWidget* Tabs() const { return FTabs; }
    void HeaderButtonClick(int Index);
    // Puts a picture of the visible frame on the clipboard.
    void CopyButtonClick();

private:
    void SetCurrentHeader(QPushButton* Button);

    std::array<QPushButton*, FrameCount> FEEWHeader{};
    std::array<TEEWFrame*, FrameCount> FEEWFrames{};
    QPushButton* FCurrentHeader = nullptr;
    QPushButton* FCopyButton = nullptr;
    QTabWidget* FTabs = nullptr;
    std::unique_ptr<TEEWRec> FLastEEWRec;
};
