#pragma once

#include "core/Types.h"

#include <QTimer>
#include <QWidget>

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

// A line for the debug window, queued from any thread.
struct TDebugRec {
    TDateTime DateTime = 0;
    QString Text;
};
// Queues a debug line (kept only while the debug window exists). Any thread.
void AddDebugLine(const QString& Text);

// The window "DebugLog": the up-time, the process-wide statistics counters and the queued debug lines,
// refreshed every 4 s while it is visible and DebugMode is on. Main thread only.
class TDebugLogForm final : public QWidget {
public:
    // The 22 statistics, label and value, in the grid's order.
    struct TStatistic {
        QString Label;
        std::function<QString()> Value;
    };

    explicit TDebugLogForm(QWidget* Parent = nullptr);
    ~TDebugLogForm() override;

    // One tick of the 4 s timer (public for tests).
    void Timer1Timer();
    QString Value(int Row) const;
    QString Label(int Row) const;
    QString UpTime() const;
    QString LogText() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // Esc closes the window.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    std::vector<TStatistic> FStatistics;
    QTimer FTimer;
    QLabel* FUpTime = nullptr;
    QCheckBox* FToEnd = nullptr;
    QCheckBox* FDebug = nullptr;
    QPlainTextEdit* FLogMemo = nullptr;
    QTableWidget* FGrid = nullptr;
};
