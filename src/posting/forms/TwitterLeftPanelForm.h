#pragma once

#include <QWidget>

class TTwitterLeftPanel;

// The post image panel as a window ("Form1"), normally hidden: the main window opens it when its
// capture button is pressed with Ctrl. It shows the panel the automatic capture fills and photographs,
// 238 x 662, as the last report and plate left it. Main thread.
class TTwitterLeftPanelForm final : public QWidget {
    Q_OBJECT
public:
    // Panel is not owned and must outlive the window.
    explicit TTwitterLeftPanelForm(TTwitterLeftPanel& Panel, QWidget* Parent = nullptr);

    TTwitterLeftPanel& Panel() { return FPanel; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TTwitterLeftPanel& FPanel;
};
