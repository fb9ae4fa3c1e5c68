#pragma once

#include "eew/EEWPanelLink.h"

#include <QWidget>

// The EEW panel: three report frames on tabs with a header button each.
class TEEWPanelForm final : public QWidget, public TEEWPanelLink {
    Q_OBJECT
public:
    explicit TEEWPanelForm(QWidget* Parent = nullptr);
};
