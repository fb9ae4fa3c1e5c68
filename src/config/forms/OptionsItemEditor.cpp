/*
 * Builds and drives the editor rows of the advanced options pages. A TOptionsPage holds one
 * TOptionsItemEditor per item of its list, creates their rows in the page's vertical layout on
 * demand, and forwards load, default, apply and validation calls to each row. Each row picks its
 * control from the item's type and fills it through ShowValue with FShowing raised, so a fill by
 * the program is not reported as an edit. User edits go through UserChanged to the item's Changed.
 * Applying reads the control back through ControlValue into the item and recolours the caption by
 * whether the value now differs from the default.
 */
#include "OptionsItemEditor.h"

#include "ColorComboEx.h"
#include "GuardedControls.h"
#include "RestartMarks.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/Platform.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <limits>

namespace {

constexpr TAlphaColor RowColor = 0xFFFFFFFF;
constexpr TAlphaColor SeparatorColor = 0xFFD3D3D3;
constexpr TAlphaColor HintColor = 0xFF808080;
// Fixed heights of a value row's caption/editor strip and of a header band, the width kept for a
// button inside a line edit, and the horizontal margin and spacing used throughout a row.
constexpr int StripHeight = 30;
constexpr int HeaderHeight = 20;
constexpr int InnerButtonWidth = 18;
constexpr int Margin = 8;

// The exception text is decoded from the local 8-bit encoding for the error log.
QString ExceptionText(const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
}

// autoFillBackground is needed, or the widget would not paint the palette's Window colour behind
// its children.
void Fill(QWidget* Widget, TAlphaColor Color) {
    QPalette P = Widget->palette();
    P.setColor(QPalette::Window, QColor::fromRgba(Color));
    Widget->setPalette(P);
    Widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* Widget, TAlphaColor Color) {
    QPalette P = Widget->palette();
    P.setColor(QPalette::WindowText, QColor::fromRgba(Color));
    Widget->setPalette(P);
}

// Sizes in the layout's device-independent pixels (96 per inch), as the page was designed in.
void SetFontSize(QWidget* Widget, double Size) {
    // For example, a design size of 12 becomes 12 × 72 / 96 = 9 points.
    QFont F = Widget->font();
    F.setPointSizeF(Size * 72.0 / 96.0);
    Widget->setFont(F);
}

// The text beside a boolean row's check box; both the click handler and ShowValue keep it in step
// with the checked state.
QString CheckText(bool Checked) {
    return Checked ? QStringLiteral("はい") : QStringLiteral("いいえ");
}

std::function<void(TColorComboEx&)>& ColorChooser() {
    // A function-local static, so the chooser exists on first use whatever the static
    // initialisation order; it is empty until SetColorChooser installs one.
    static std::function<void(TColorComboEx&)> Chooser;
    return Chooser;
}

} // namespace

void ChooseColor(TColorComboEx& Combo) {
    // An installed chooser handles the click alone. Otherwise a modal platform dialog starts at
    // the combo's colour with alpha shown, and the combo changes only for a valid choice that
    // differs, so cancelling or picking the same colour raises no change.
    if (ColorChooser()) {
        ColorChooser()(Combo);
        return;
    }
    const QColor C = QColorDialog::getColor(QColor::fromRgba(Combo.Color()), &Combo, QString(),
                                            QColorDialog::ShowAlphaChannel);
    if (C.isValid() && C.rgba() != Combo.Color()) Combo.SetColor(C.rgba());
}

void SetColorChooser(std::function<void(TColorComboEx&)> Chooser) {
    // Passing an empty function brings back the platform dialog.
    ColorChooser() = std::move(Chooser);
}

// ---------------------------------------------------------------------------------------------
// TOptionsItemEditor

TOptionsItemEditor::TOptionsItemEditor(TOptionsItem& Item)
    : FItem(Item) {}

TOptionsItemEditor::~TOptionsItemEditor() {
    FreeControl();
}

void TOptionsItemEditor::CreateControl(QWidget* Parent) {
    try {
        // The old row is freed first, so calling this twice leaves one row; a null Parent ends
        // with no row at all.
        FreeControl();
        if (!Parent) return;
        auto* ParentLayout = qobject_cast<QVBoxLayout*>(Parent->layout());
        // A parent without a vertical layout gets a new one with no margins or spacing, so the
        // rows sit edge to edge.
        if (!ParentLayout) {
            ParentLayout = new QVBoxLayout(Parent);
            ParentLayout->setContentsMargins(0, 0, 0, 0);
            ParentLayout->setSpacing(0);
        }
        FPanel = new QWidget(Parent);
        auto* RowLayout = new QVBoxLayout(FPanel);
        RowLayout->setContentsMargins(0, 0, 0, 0);
        RowLayout->setSpacing(0);
        // A header gets only a caption band; every other type gets a separator, the caption/editor
        // strip and a hint line below it.
        if (FItem.ItemType() == TItemType::itHeader)
            CreateHeader(RowLayout);
        else {
            Fill(FPanel, RowColor);
            FSeparator = new QFrame(FPanel);
            FSeparator->setFixedHeight(1);
            Fill(FSeparator, SeparatorColor);
            RowLayout->addWidget(FSeparator);

            auto* Strip = new QWidget(FPanel);
            Strip->setFixedHeight(StripHeight);
            auto* StripLayout = new QHBoxLayout(Strip);
            StripLayout->setContentsMargins(Margin, 0, Margin, 0);
            StripLayout->setSpacing(Margin);
            // With a restart mark, the caption carries the mark text and the tooltip adds the
            // longer hint on a second line.
            FCaption = new QLabel(FItem.Caption() + (FRestartMark ? RestartMarkText() : QString()), Strip);
            SetFontSize(FCaption, 12);
            FCaption->setToolTip(FRestartMark ? FItem.Caption() + QLatin1Char('\n') + RestartHint()
                                              : FItem.Caption());
            // Single line, cut at the half of the page that belongs to it.
            FCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Caption and editor both have stretch 1, so each takes half of the strip.
            StripLayout->addWidget(FCaption, 1);
            CreateEditor(Strip);
            StripLayout->addWidget(FControl, 1, Qt::AlignVCenter);
            RowLayout->addWidget(Strip);

            // The hint wraps across the full row width under the strip.
            FHintLabel = new QLabel(FItem.HintText(), FPanel);
            SetFontSize(FHintLabel, 10.8);
            SetTextColor(FHintLabel, HintColor);
            FHintLabel->setWordWrap(true);
            FHintLabel->setContentsMargins(Margin, 0, Margin, 2);
            RowLayout->addWidget(FHintLabel);
        }
        // Example: a page holding three rows and a closing stretch has count 4; the last item is a
        // spacer, so the row goes in at 3, above the stretch. Without a stretch the row is
        // appended.
        int Position = ParentLayout->count();
        if (Position > 0 && ParentLayout->itemAt(Position - 1)->spacerItem())
            --Position; // rows go above the page's closing stretch
        ParentLayout->insertWidget(Position, FPanel);
        // Shown explicitly, because widgets added to a parent that is already visible stay hidden
        // until shown.
        FPanel->show();
        // Fills the new control with the stored value and colours the caption; FShowing keeps this
        // fill from counting as a user change.
        SetValueToControl();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.CreateControl"), ExceptionText(E));
    }
}

// A header has no editor, so FControl stays null and the value calls return at once for it; the
// layout's left margin indents the caption.
void TOptionsItemEditor::CreateHeader(QVBoxLayout* Layout) {
    FPanel->setFixedHeight(HeaderHeight);
    Fill(FPanel, HeaderBandColor);
    Layout->setContentsMargins(Margin, 0, 0, 0);
    FCaption = new QLabel(FItem.Caption(), FPanel);
    SetFontSize(FCaption, 12);
    SetTextColor(FCaption, CaptionDefaultColor);
    Layout->addWidget(FCaption, 0, Qt::AlignVCenter);
}

void TOptionsItemEditor::CreateEditor(QWidget* Strip) {
    switch (FItem.ItemType()) {
    case TItemType::itString:
    case TItemType::itPassword:
    case TItemType::itFolder:
    case TItemType::itFile:
        FControl = CreateTextEditor(Strip);
        break;
    case TItemType::itInteger:
    case TItemType::itSingle: {
        auto* Box = new TNumberBoxEx(Strip);
        const bool IsInteger = FItem.ItemType() == TItemType::itInteger;
        // Integer boxes show no decimals; floating rows use the item's Digits.
        Box->setDecimals(IsInteger ? 0 : FItem.Digits());
        if (IsInteger) {
            // Integer bounds and step are truncated: a range 0.5 .. 10.9 with step 0.5 becomes 0
            // .. 10 with step 1, because a truncated step below 1 falls back to 1.
            const double Step = std::trunc(FItem.Step());
            if (FItem.HasRange())
                Box->setRange(std::trunc(FItem.Min()), std::trunc(FItem.Max()));
            else // no range given: any integer rather than a box stuck at 0
                Box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            Box->setSingleStep(Step >= 1 ? Step : 1);
            Box->setToolTip(QStringLiteral("初期値: ") +
                            QString::number(OptionToInteger(FItem.DefaultValue())));
        } else {
            if (FItem.HasRange())
                Box->setRange(FItem.Min(), FItem.Max());
            else
                Box->setRange(-1e12, 1e12);
            Box->setSingleStep(FItem.Step() > 0 ? FItem.Step() : 1);
            Box->setToolTip(QStringLiteral("初期値: ") +
                            FItem.FormatSingle(OptionToFloat(FItem.DefaultValue())));
        }
        Box->OnValueChange = [this] { UserChanged(); };
        FControl = Box;
        break;
    }
    case TItemType::itBoolean: {
        auto* Check = new QCheckBox(Strip);
        // clicked fires only on user action, unlike toggled, so the setChecked in ShowValue never
        // reaches UserChanged.
        QObject::connect(Check, &QCheckBox::clicked, Check, [this, Check](bool Checked) {
            Check->setText(CheckText(Checked));
            UserChanged();
        });
        FControl = Check;
        break;
    }
    case TItemType::itStrList: {
        auto* Combo = new TComboBoxEx(Strip);
        Combo->addItems(FItem.Choices());
        Combo->OnValueChange = [this] { UserChanged(); };
        FControl = Combo;
        break;
    }
    case TItemType::itColor: {
        auto* Combo = new TColorComboEx(Strip);
        Combo->OnGlyphClick = ChooseColor;
        Combo->OnChange = [this] { UserChanged(); };
        FControl = Combo;
        break;
    }
    case TItemType::itHeader:
        break;
    }
}

QWidget* TOptionsItemEditor::CreateTextEditor(QWidget* Strip) {
    const TItemType Type = FItem.ItemType();
    // A string option whose key contains "FontName" gets an editable combo listing FontList
    // instead of a plain line edit.
    if (Type == TItemType::itString && FItem.KeyName().contains(QLatin1String("FontName"))) {
        auto* Combo = new TComboEditEx(Strip);
        Combo->addItems(FontList);
        Combo->OnValueChange = [this] { UserChanged(); };
        return Combo;
    }
    auto* Edit = new QLineEdit(Strip);
    // textEdited fires on typing but not on setText, so fills by the program are not reported;
    // this is why Browse calls UserChanged itself.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [this] { UserChanged(); });
    if (Type == TItemType::itPassword) {
        Edit->setEchoMode(QLineEdit::Password);
        // The reveal button only switches the echo mode between hidden and plain text; the value
        // is untouched.
        FSubControl = AddInnerButton(Edit, QStringLiteral("◎"));
        FSubControl->setCheckable(true);
        FSubControl->setToolTip(QStringLiteral("表示"));
        QObject::connect(FSubControl, &QToolButton::toggled, Edit, [Edit](bool Shown) {
            Edit->setEchoMode(Shown ? QLineEdit::Normal : QLineEdit::Password);
        });
    } else if (Type == TItemType::itFolder || Type == TItemType::itFile) {
        FEditButton = AddInnerButton(Edit, QStringLiteral("…"));
        QObject::connect(FEditButton, &QToolButton::clicked, FEditButton, [this] { Browse(); });
    }
    return Edit;
}

QToolButton* TOptionsItemEditor::AddInnerButton(QLineEdit* Edit, const QString& Text) {
    auto* Button = new QToolButton(Edit);
    Button->setText(Text);
    Button->setFixedWidth(InnerButtonWidth);
    Button->setCursor(Qt::ArrowCursor);
    Button->setAutoRaise(true);
    // A stretch-first layout inside the edit puts the button at its right edge, and the right text
    // margin keeps typed text from running under it.
    auto* Layout = new QHBoxLayout(Edit);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addStretch();
    Layout->addWidget(Button);
    Edit->setTextMargins(0, 0, InnerButtonWidth, 0);
    return Button;
}

void TOptionsItemEditor::Browse() {
    auto* Edit = qobject_cast<QLineEdit*>(FControl.data());
    if (!Edit) return;
    // Folder rows open a directory chooser and file rows a file chooser, both starting in AppDir.
    const QString Chosen =
        FItem.ItemType() == TItemType::itFolder
            ? QFileDialog::getExistingDirectory(FPanel, QStringLiteral("フォルダを選択"), AppDir)
            : QFileDialog::getOpenFileName(FPanel, QString(), AppDir);
    // An empty result means the dialog was cancelled. FControl is tested again because the modal
    // dialog runs the event loop, during which the row may have been freed.
    if (Chosen.isEmpty() || !FControl) return;
    Edit->setText(Chosen);
    UserChanged();
}

void TOptionsItemEditor::FreeControl() {
    // Deleting the row removes it from the page's layout. Never called from the row's own handlers.
    delete FPanel.data();
    // The QPointers to the row's children clear themselves as the panel deletes them, so every
    // later value call finds no control.
    FPanel.clear();
}

void TOptionsItemEditor::ShowValue(const TOptionValue& Value) {
    if (!FControl) return;
    // FShowing stays raised for the whole fill, so any change callback the control emits is not
    // passed on to the item as an edit.
    FShowing = true;
    QWidget* C = FControl;
    if (auto* Edit = qobject_cast<QLineEdit*>(C))
        Edit->setText(OptionToString(Value));
    else if (auto* FontCombo = dynamic_cast<TComboEditEx*>(C))
        FontCombo->InitValue(OptionToString(Value));
    else if (auto* Box = dynamic_cast<TNumberBoxEx*>(C))
        Box->InitValue(OptionToFloat(Value));
    else if (auto* Check = qobject_cast<QCheckBox*>(C)) {
        Check->setChecked(OptionToBoolean(Value));
        Check->setText(CheckText(Check->isChecked()));
    } else if (auto* Combo = dynamic_cast<TComboBoxEx*>(C))
        Combo->InitValue(OptionToInteger(Value));
    else if (auto* Color = dynamic_cast<TColorComboEx*>(C))
        Color->SetColor(static_cast<TAlphaColor>(OptionToInt64(Value)));
    FShowing = false;
}

TOptionValue TOptionsItemEditor::ControlValue() const {
    QWidget* C = FControl;
    if (auto* Edit = qobject_cast<QLineEdit*>(C)) return Edit->text();
    if (auto* FontCombo = dynamic_cast<TComboEditEx*>(C)) return FontCombo->Value();
    if (auto* Box = dynamic_cast<TNumberBoxEx*>(C)) {
        // Integer rows truncate toward zero, so a box value of -3.7 would give -3. A row with no
        // control matches no branch and gives an empty variant.
        if (FItem.ItemType() == TItemType::itInteger) return static_cast<int>(std::trunc(Box->Value()));
        return Box->Value();
    }
    if (auto* Check = qobject_cast<QCheckBox*>(C)) return Check->isChecked();
    if (auto* Combo = dynamic_cast<TComboBoxEx*>(C)) return Combo->Value();
    if (auto* Color = dynamic_cast<TColorComboEx*>(C)) return static_cast<std::int64_t>(Color->Color());
    return std::monostate();
}

void TOptionsItemEditor::SetCaptionColor(TAlphaColor Color) {
    // Kept even when there is no caption label, so CaptionColor reports the last colour set.
    FCaptionColor = Color;
    if (FCaption) SetTextColor(FCaption, Color);
}

void TOptionsItemEditor::SetValueToControl() {
    if (!FControl) return;
    // Refilling from the stored value drops any unapplied edit in the control.
    ShowValue(FItem.Value());
    SetCaptionColor(FItem.DiffersFromDefault() ? CaptionChangedColor : CaptionDefaultColor);
}

void TOptionsItemEditor::SetDefaultValueToControl() {
    try {
        if (!FControl) return;
        ShowValue(FItem.DefaultValue());
        // Only the control shows the default; the item is unchanged until SetControlToValue, yet
        // the caption already takes the default colour.
        SetCaptionColor(CaptionDefaultColor);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.SetDefaultValueToControl"), ExceptionText(E));
    }
}

void TOptionsItemEditor::SetControlToValue() {
    try {
        if (!FControl) return;
        FItem.SetValue(ControlValue());
        SetCaptionColor(FItem.DiffersFromDefault() ? CaptionChangedColor : CaptionDefaultColor);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.SetControlToValue"), ExceptionText(E));
    }
}

bool TOptionsItemEditor::ValidateControl(QString& Message) const {
    auto* Box = dynamic_cast<TNumberBoxEx*>(FControl.data());
    // Only number boxes are checked; every other control passes.
    if (!Box) return true;
    const bool IsInteger = FItem.ItemType() == TItemType::itInteger;
    bool Ok = false;
    // The box's own locale parses the displayed text without prefix or suffix, so the value is
    // tested as typed, not as the spin box may have clamped it.
    const double Typed = Box->locale().toDouble(Box->cleanText().trimmed(), &Ok);
    // Integer rows compare against truncated bounds, matching the box's range: with Min 0.5 and
    // Max 10.9, 10 passes and 11 fails.
    const bool InRange = !FItem.HasRange() || (Typed >= (IsInteger ? std::trunc(FItem.Min()) : FItem.Min()) &&
                                               Typed <= (IsInteger ? std::trunc(FItem.Max()) : FItem.Max()));
    // The spin box must also accept the text, so intermediate input such as a lone minus sign
    // fails.
    if (Ok && InRange && Box->hasAcceptableInput()) return true;
    // Integer bounds print as whole numbers, others through the item's formatting; the message
    // quotes the typed text and, when there is a range, both bounds.
    const auto Bound = [this, IsInteger](double V) {
        return IsInteger ? QString::number(static_cast<long long>(std::trunc(V))) : FItem.FormatSingle(V);
    };
    Message = FItem.HasRange()
                  ? QStringLiteral("「%1」には %2 から %3 までの数値を入力してください（入力: %4）。")
                        .arg(FItem.Caption(), Bound(FItem.Min()), Bound(FItem.Max()), Box->cleanText())
                  : QStringLiteral("「%1」には数値を入力してください（入力: %2）。")
                        .arg(FItem.Caption(), Box->cleanText());
    return false;
}

void TOptionsItemEditor::UserChanged() {
    // Changes made while ShowValue fills the control are ignored, so loading a page never marks an
    // item changed.
    if (!FShowing) FItem.Changed();
}

// ---------------------------------------------------------------------------------------------
// TOptionsPage

TOptionsPage::TOptionsPage(TOptionsItemList& List, QWidget* Parent)
    : FList(List)
    , FParent(Parent) {
    // One editor per list item in list order, each marked when its section and key are among the
    // restart-only options; no widgets exist until CreateControls.
    for (int I = 0; I < List.Count(); ++I) {
        TOptionsItem& Item = *List.Item(I);
        FEditors.push_back(std::make_unique<TOptionsItemEditor>(Item));
        FEditors.back()->SetRestartMark(NeedsRestart(Item.Section(), Item.KeyName()));
    }
}

bool TOptionsPage::ValidateControls(QString& Message) const {
    // Stops at the first refusing row, so Message holds only that row's text; an empty page
    // passes.
    for (const auto& E : FEditors)
        if (!E->ValidateControl(Message)) return false;
    return true;
}

TOptionsPage::~TOptionsPage() {
    FreeControls();
}

void TOptionsPage::CreateControls() {
    try {
        for (auto& E : FEditors) {
            // FParent is a QPointer: if the content widget is destroyed while events are processed
            // between rows, the loop stops instead of using it.
            if (!FParent) return;
            E->CreateControl(FParent);
            // Paint the rows so far; user input waits, so no page switch can run in between.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.CreateControls"), ExceptionText(E));
    }
}

void TOptionsPage::FreeControls() {
    try {
        // Deleting each panel also takes it out of the parent's layout; the editors stay for a
        // later CreateControls.
        for (auto& E : FEditors)
            E->FreeControl();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.FreeControls"), ExceptionText(E));
    }
}

void TOptionsPage::SetValueToControl() {
    try {
        for (auto& E : FEditors)
            E->SetValueToControl();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.SetValueToControl"), ExceptionText(E));
    }
}

void TOptionsPage::SetDefaultValueToControl() {
    try {
        for (auto& E : FEditors)
            E->SetDefaultValueToControl();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.SetDefaultValueToControl"), ExceptionText(E));
    }
}

void TOptionsPage::SetControlToValue() {
    try {
        // Every row is applied before FOnApplied runs once, so the hook sees the whole list's new
        // values; each row logs its own failure and the rest still apply.
        for (auto& E : FEditors)
            E->SetControlToValue();
        if (FOnApplied) FOnApplied();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.SetControlToValue"), ExceptionText(E));
    }
}
