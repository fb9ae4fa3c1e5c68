#pragma once

#include <QDialog>

#include <functional>

class TOptionsNonUI;

// The notice shown once before monitoring first begins: where the data come from and under which
// terms, that the program's own estimates are reference values and not JMA forecasts, and that
// nothing is posted until the user turns posting on. Main thread.
class TFirstRunNoticeForm final : public QDialog {
public:
    explicit TFirstRunNoticeForm(QWidget* Parent = nullptr);

    // The notice's text (plain text with line breaks).
    static QString NoticeText();
};

// Shows the notice unless NonUI records that it was accepted; remembers an acceptance there. True
// when monitoring may begin. Exec runs the dialog (QDialog::exec when empty; tests answer it).
bool ConfirmFirstRunNotice(TOptionsNonUI& NonUI, const std::function<int(QDialog&)>& Exec = {});
