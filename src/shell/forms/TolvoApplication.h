#pragma once

#include <QApplication>

// The application object: every exception that escapes an event handler ends up here and is
// written to the error log instead of ending the process.
class TTolvoApplication final : public QApplication {
public:
    TTolvoApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// "Yu Gothic UI" 11 where installed, else Noto Sans CJK JP at the same size.
QFont DefaultAppFont();
