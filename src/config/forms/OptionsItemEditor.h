#pragma once

#include "config/OptionsItem.h"
#include "core/Types.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QVBoxLayout;
class TColorComboEx;

// Opens the colour chooser for a colour row; the options window installs its colour dialog here.
// Without one a platform colour dialog is used.
void SetColorChooser(std::function<void(TColorComboEx&)> Chooser);
// Lets the user choose Combo's colour with the installed chooser.
void ChooseColor(TColorComboEx& Combo);

// Caption colours of an editor row: blue when the stored value differs from the default.
inline constexpr TAlphaColor CaptionChangedColor = 0xFF0000FF;
inline constexpr TAlphaColor CaptionDefaultColor = 0xFF000000;
inline constexpr TAlphaColor HeaderBandColor = 0xFFC0C0C0;

// The editor row of one option item on an options page: caption, editor control and hint. The row
// exists between CreateControl and FreeControl; the item itself lives in its list. Main thread only.
class TOptionsItemEditor final {
public:
    explicit TOptionsItemEditor(TOptionsItem& Item);
    ~TOptionsItemEditor();

    TOptionsItemEditor(const TOptionsItemEditor&) = delete;
    TOptionsItemEditor& operator=(const TOptionsItemEditor&) = delete;

    // Appends the row to Parent's vertical layout (before a trailing stretch), creating the layout
    // when Parent has none, and shows the current value.
    void CreateControl(QWidget* Parent);
    void FreeControl();
    bool HasControl() const { return !FPanel.isNull(); }

    // Shows the stored value (drops unapplied edits) and colours the caption by it.
    void SetValueToControl();
    // Shows the default with a black caption; the stored value stays until SetControlToValue.
    void SetDefaultValueToControl();
    // Takes the editor's content as the stored value.
    void SetControlToValue();
    // Whether the editor holds a value the item accepts; otherwise Message says what is wrong. A number
    // outside the item's range (or text that is no number) is never taken.
    bool ValidateControl(QString& Message) const;

    // Marks an option that takes effect only after a restart: its caption says so.
    void SetRestartMark(bool On) { FRestartMark = On; }
    bool RestartMark() const { return FRestartMark; }

    TOptionsItem& Item() const { return FItem; }
    // The row's parts, null while no row exists (for the options window and tests).
    QWidget* Panel() const { return FPanel; }
    QLabel* CaptionLabel() const { return FCaption; }
    QWidget* Control() const { return FControl; }
    QToolButton* SubControl() const { return FSubControl; }
    QToolButton* EditButton() const { return FEditButton; }
    QLabel* HintLabel() const { return FHintLabel; }
    TAlphaColor CaptionColor() const { return FCaptionColor; }

private:
    void CreateHeader(QVBoxLayout* Layout);
    void CreateEditor(QWidget* Strip);
    QWidget* CreateTextEditor(QWidget* Strip);
    QToolButton* AddInnerButton(QLineEdit* Edit, const QString& Text);
    void Browse();
    void ShowValue(const TOptionValue& Value);
    TOptionValue ControlValue() const;
    void SetCaptionColor(TAlphaColor Color);
    void UserChanged();

    TOptionsItem& FItem;
    QPointer<QWidget> FPanel;
    QPointer<QLabel> FCaption;
    QPointer<QWidget> FControl;
    QPointer<QToolButton> FSubControl; // password reveal
    QPointer<QToolButton> FEditButton; // folder/file browse
    QPointer<QLabel> FHintLabel;
    QPointer<QFrame> FSeparator;
    TAlphaColor FCaptionColor = CaptionDefaultColor;
    bool FShowing = false; // the program fills the editor: not a user change
    bool FRestartMark = false;
};

// The rows of one option list on the advanced tab of the options window. Parent is the content
// widget of the page's scroll area; it outlives the page. Main thread only.
class TOptionsPage final {
public:
    TOptionsPage(TOptionsItemList& List, QWidget* Parent);
    ~TOptionsPage();

    TOptionsPage(const TOptionsPage&) = delete;
    TOptionsPage& operator=(const TOptionsPage&) = delete;

    TOptionsItemList& List() const { return FList; }
    int Count() const { return static_cast<int>(FEditors.size()); }
    TOptionsItemEditor& Editor(int Index) const { return *FEditors.at(static_cast<std::size_t>(Index)); }

    // Builds the rows in item order; paints between rows so a long page fills in row by row.
    void CreateControls();
    void FreeControls();
    void SetValueToControl();
    void SetDefaultValueToControl();
    void SetControlToValue();
    // Every row's ValidateControl; the first refusal's message.
    bool ValidateControls(QString& Message) const;

    // Runs after SetControlToValue: the monitor-map page redraws the base map with it.
    void SetOnApplied(std::function<void()> OnApplied) { FOnApplied = std::move(OnApplied); }

private:
    TOptionsItemList& FList;
    QPointer<QWidget> FParent;
    std::vector<std::unique_ptr<TOptionsItemEditor>> FEditors;
    std::function<void()> FOnApplied;
};
