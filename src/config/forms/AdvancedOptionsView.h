#pragma once

#include "config/forms/OptionsItemEditor.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class TOptions;
class TOptionsItemList;

// What both views of the options window share: the edit state (a page holds unapplied edits) and the
// ways to talk to the user, which tests replace. Main thread only.
struct TOptionsWindowLink {
    // TabLocked: no page switch, no view switch, no save or reset-all while set.
    bool TabLocked = false;
    std::function<void(const QString&)> Message;
    // Yes / Cancel question; true on Yes.
    std::function<bool(const QString&)> Confirm;
    // After an apply: the list applied (the basic view passes every list its page touched).
    std::function<void(TOptionsItemList&)> Applied;
};

// The advanced view of the options window: one page button per option list with a page, the list's
// editor rows in a scroll area, and apply, cancel and defaults for the shown list. Main thread only.
class TAdvancedOptionsView final : public QWidget {
public:
    TAdvancedOptionsView(TOptions& Options, TOptionsWindowLink& Link, QWidget* Parent = nullptr);
    ~TAdvancedOptionsView() override;

    // Page buttons in list order; each button's property "ListIndex" is its list's place in FClassList.
    const std::vector<QToolButton*>& PageButtons() const { return FButtonList; }
    QToolButton* PageButton(const QString& Caption) const;
    // Shows the list at ClassIndex (nothing while edits are pending); false when refused.
    bool PageButtonClick(int ClassIndex);
    TOptionsPage* CurrentPage() const { return FPage.get(); }
    TOptionsItemList* CurrentList() const { return FCurrentItemList; }

    // A row was edited: apply and cancel enabled, page buttons disabled, edits pending.
    void ItemChanged();
    // Takes the shown page's editors as values, writes the file and raises the reload flags. A value
    // the item refuses (out of range) is reported and nothing is taken; then false.
    bool Apply();
    void Cancel();
    void Defaults();
    // The file onto disk, only while no edit is pending.
    void Save();
    // Every option back to its default after the user said Yes, only while no edit is pending.
    void ResetAll();

    QToolButton* ApplyButton() const { return FApplyButton; }
    QToolButton* CancelButton() const { return FCancelButton; }
    QToolButton* DefaultButton() const { return FDefaultButton; }
    QToolButton* SaveButton() const { return FSaveButton; }
    QToolButton* ResetAllButton() const { return FResetAllButton; }
    QProgressBar* BusyIndicator() const { return FAniIndicator; }
    QScrollArea* Body() const { return FBody; }

private:
    void BuildMenuBar(QWidget* Bar);
    void SetEditButtons(bool Editing);

    TOptions& FOptions;
    TOptionsWindowLink& FLink;
    std::vector<QToolButton*> FButtonList;
    QButtonGroup* FButtonGroup = nullptr;
    QScrollArea* FMenuBase = nullptr;
    QScrollArea* FBody = nullptr;
    QWidget* FBodyContent = nullptr;
    QToolButton* FApplyButton = nullptr;
    QToolButton* FCancelButton = nullptr;
    QToolButton* FDefaultButton = nullptr;
    QToolButton* FSaveButton = nullptr;
    QToolButton* FResetAllButton = nullptr;
    QProgressBar* FAniIndicator = nullptr;
    TOptionsItemList* FCurrentItemList = nullptr;
    int FCurrentIndex = -1;
    std::unique_ptr<TOptionsPage> FPage;
};

// Raises ReloadEEWCtrlOptions, ReloadEEWJsonOptions and ReloadAudioOptions: the EEW controller, the
// EEW retrieval and the sound thread reload their copies of the options.
void RaiseReloadFlags();
// A text button of the options window's bars, named for tests and scripts, with its hint.
QToolButton* OptionsButton(QWidget* Parent, const QString& Name, const QString& Text, const QString& Hint);
