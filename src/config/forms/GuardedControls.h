#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QString>

#include <functional>

// Editors that take a new value only after the user clicked or focused them, so that turning the
// mouse wheel over a long options page never alters a setting: an unclicked editor passes the wheel
// on (the page scrolls) and puts back its value if it changed anyway. Focus by keyboard (Tab, a
// shortcut) counts as a click: the user went there on purpose. Main thread only.

// Editable drop-down (font names).
class TComboEditEx final : public QComboBox {
public:
    explicit TComboEditEx(QWidget* Parent = nullptr);

    // Sets the value and the text without notifying.
    void InitValue(const QString& Value);
    const QString& Value() const { return FValue; }
    bool FocusedByClick() const { return FFocusedByClick; }
    // Called when the user changed the value.
    std::function<void()> OnValueChange;

    void showPopup() override;
    void hidePopup() override;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void TextChanged(const QString& Text);

    QString FValue;
    bool FFocusedByClick = false;
    bool FUpdating = false;
};

// Drop-down list; the value is the item index.
class TComboBoxEx final : public QComboBox {
public:
    explicit TComboBoxEx(QWidget* Parent = nullptr);

    void InitValue(int Value);
    int Value() const { return FValue; }
    bool FocusedByClick() const { return FFocusedByClick; }
    std::function<void()> OnValueChange;

    void showPopup() override;
    void hidePopup() override;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void IndexChanged(int Index);

    int FValue = -1;
    bool FFocusedByClick = false;
    bool FUpdating = false;
};

// Number box; integers are a box with no decimals.
class TNumberBoxEx final : public QDoubleSpinBox {
public:
    explicit TNumberBoxEx(QWidget* Parent = nullptr);

    void InitValue(double Value);
    double Value() const { return FValue; }
    bool FocusedByClick() const { return FFocusedByClick; }
    std::function<void()> OnValueChange;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void BoxValueChanged(double Value);

    double FValue = 0;
    bool FFocusedByClick = false;
    bool FUpdating = false;
};
