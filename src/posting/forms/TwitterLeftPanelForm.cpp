/*
 * Shows the shared post image panel as a fixed-size window, drawing the panel's base bitmap at the
 * origin on every paint.
 */
#include "TwitterLeftPanelForm.h"

#include "posting/TwitterLeftPanel.h"

#include <QPainter>

TTwitterLeftPanelForm::TTwitterLeftPanelForm(TTwitterLeftPanel& Panel, QWidget* Parent)
    : QWidget(Parent, Qt::Window)
    , FPanel(Panel) {
    setWindowTitle(QStringLiteral("Form1"));
    setObjectName(QStringLiteral("TwitterLeftPanelForm"));
    setFixedSize(TTwitterLeftPanel::Width, TTwitterLeftPanel::Height);
}

void TTwitterLeftPanelForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FPanel.GetBasePanelBitmap());
}
