#include "EEWPanelForm.h"

TEEWPanelForm::TEEWPanelForm(QWidget* Parent)
    : QWidget(Parent) {}
