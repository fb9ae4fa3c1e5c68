/*
 * Provides three input controls that ignore value changes the user did not make deliberately. Each
 * control keeps the last accepted value in FValue, plus a flag, FFocusedByClick, that a mouse
 * press, an opened list or a deliberate focus raises and that losing the focus lowers. A change
 * that arrives while the flag is down is undone by writing FValue back under FUpdating. A wheel
 * turn is ignored so that it scrolls the page instead. InitValue sets a value from the program
 * without reporting it, and OnValueChange is called only for accepted changes.
 */
#include "GuardedControls.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Focus the user moved here on purpose; focus coming back with the window or from a popup is not.
bool DeliberateFocus(Qt::FocusReason Reason) {
    return Reason == Qt::MouseFocusReason || Reason == Qt::TabFocusReason ||
           Reason == Qt::BacktabFocusReason || Reason == Qt::ShortcutFocusReason;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TComboEditEx

TComboEditEx::TComboEditEx(QWidget* Parent)
    : QComboBox(Parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus); // the wheel must not focus it
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& Text) { TextChanged(Text); });
}

void TComboEditEx::InitValue(const QString& Value) {
    FValue = Value;
    // FUpdating makes the resulting editTextChanged skip TextChanged, so loading a value is
    // neither reported nor undone.
    FUpdating = true;
    setEditText(Value);
    FUpdating = false;
}

void TComboEditEx::TextChanged(const QString& Text) {
    if (FUpdating) return;
    if (FFocusedByClick) {
        if (Text == FValue) return;
        // FValue is updated before OnValueChange runs, so the handler already sees the new text.
        FValue = Text;
        if (OnValueChange) OnValueChange();
    } else {
        // Any other change is reverted, and FUpdating keeps the write-back from coming back into
        // this branch.
        FUpdating = true;
        setEditText(FValue);
        FUpdating = false;
    }
}

void TComboEditEx::showPopup() {
    // Opening the list is a deliberate act, so the entry chosen from it is accepted.
    FFocusedByClick = true;
    QComboBox::showPopup();
}

void TComboEditEx::hidePopup() {
    QComboBox::hidePopup();
    // The chosen entry arrives after the list closed; drop the flag once it has been taken, but
    // not while the text still has the focus: the user may go on typing there.
    QTimer::singleShot(0, this, [this] {
        if (!hasFocus()) FFocusedByClick = false;
    });
}

void TComboEditEx::mousePressEvent(QMouseEvent* Event) {
    FFocusedByClick = true;
    QComboBox::mousePressEvent(Event);
}

void TComboEditEx::focusInEvent(QFocusEvent* Event) {
    if (DeliberateFocus(Event->reason())) FFocusedByClick = true;
    QComboBox::focusInEvent(Event);
}

void TComboEditEx::focusOutEvent(QFocusEvent* Event) {
    QComboBox::focusOutEvent(Event);
    // Opening the list moves the focus to the popup (PopupFocusReason); keeping the flag in that
    // case lets the chosen entry through.
    if (Event->reason() != Qt::PopupFocusReason) FFocusedByClick = false;
}

void TComboEditEx::wheelEvent(QWheelEvent* Event) {
    // An ignored wheel event passes on to the parent, so an unfocused combo scrolls the page
    // instead of changing its value.
    if (FFocusedByClick)
        QComboBox::wheelEvent(Event);
    else
        Event->ignore();
}

bool TComboEditEx::eventFilter(QObject* Watched, QEvent* Event) {
    // Clicks on the text go to the inner edit, not to the combo itself.
    if (Watched == lineEdit() && Event->type() == QEvent::MouseButtonPress) FFocusedByClick = true;
    return QComboBox::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// TComboBoxEx

TComboBoxEx::TComboBoxEx(QWidget* Parent)
    : QComboBox(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int Index) { IndexChanged(Index); });
}

void TComboBoxEx::InitValue(int Value) {
    FValue = Value;
    FUpdating = true;
    // The value is an index; the stored FValue is what a rejected change falls back to.
    setCurrentIndex(Value);
    FUpdating = false;
}

void TComboBoxEx::IndexChanged(int Index) {
    if (FUpdating) return;
    if (FFocusedByClick) {
        if (Index == FValue) return;
        FValue = Index;
        if (OnValueChange) OnValueChange();
    } else {
        FUpdating = true;
        setCurrentIndex(FValue);
        FUpdating = false;
    }
}

void TComboBoxEx::showPopup() {
    FFocusedByClick = true;
    QComboBox::showPopup();
}

// Unlike TComboEditEx, this combo drops the flag after the report even when it keeps the focus.
void TComboBoxEx::hidePopup() {
    QComboBox::hidePopup();
    // Qt closes the list before it reports the chosen entry; clear the flag after that report.
    QTimer::singleShot(0, this, [this] { FFocusedByClick = false; });
}

void TComboBoxEx::mousePressEvent(QMouseEvent* Event) {
    FFocusedByClick = true;
    QComboBox::mousePressEvent(Event);
}

void TComboBoxEx::focusInEvent(QFocusEvent* Event) {
    if (DeliberateFocus(Event->reason())) FFocusedByClick = true;
    QComboBox::focusInEvent(Event);
}

void TComboBoxEx::focusOutEvent(QFocusEvent* Event) {
    QComboBox::focusOutEvent(Event);
    if (Event->reason() != Qt::PopupFocusReason) FFocusedByClick = false;
}

void TComboBoxEx::wheelEvent(QWheelEvent* Event) {
    if (FFocusedByClick)
        QComboBox::wheelEvent(Event);
    else
        Event->ignore();
}

// ---------------------------------------------------------------------------------------------
// TNumberBoxEx

TNumberBoxEx::TNumberBoxEx(QWidget* Parent)
    : QDoubleSpinBox(Parent) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double Value) { BoxValueChanged(Value); });
}

void TNumberBoxEx::InitValue(double Value) {
    FValue = Value;
    FUpdating = true;
    setValue(Value);
    FUpdating = false;
}

void TNumberBoxEx::BoxValueChanged(double Value) {
    if (FUpdating) return;
    if (FFocusedByClick) {
        FValue = Value;
        if (OnValueChange) OnValueChange();
    } else {
        FUpdating = true;
        setValue(FValue);
        FUpdating = false;
    }
}

void TNumberBoxEx::mousePressEvent(QMouseEvent* Event) {
    FFocusedByClick = true;
    QDoubleSpinBox::mousePressEvent(Event);
}

void TNumberBoxEx::focusInEvent(QFocusEvent* Event) {
    // Unlike the combos, any focus-in counts, including focus that returns with the window.
    FFocusedByClick = true;
    QDoubleSpinBox::focusInEvent(Event);
}

void TNumberBoxEx::focusOutEvent(QFocusEvent* Event) {
    QDoubleSpinBox::focusOutEvent(Event); // commits typed text while the flag still holds
    FFocusedByClick = false;
}

void TNumberBoxEx::wheelEvent(QWheelEvent* Event) {
    // The same wheel rule as the combos: the spin box steps only while it holds the deliberate
    // flag.
    if (FFocusedByClick)
        QDoubleSpinBox::wheelEvent(Event);
    else
        Event->ignore();
}
