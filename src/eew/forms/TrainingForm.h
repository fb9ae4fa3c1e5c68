#pragma once

#include <QWidget>

// The training window: replays archived EEW events as drills.
class TTrainingForm final : public QWidget {
    Q_OBJECT
public:
    explicit TTrainingForm(QWidget* Parent = nullptr);
};
