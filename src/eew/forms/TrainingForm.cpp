#include "TrainingForm.h"

TTrainingForm::TTrainingForm(QWidget* Parent)
    : QWidget(Parent) {}
