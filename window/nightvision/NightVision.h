// Night vision: the window's colours recorded at start-up, switched to the
// night scheme with the night logo and icon, and put back.
#pragma once

#include "window/form/FormContext.h"

class QWidget;

class NightVision {
public:
    NightVision(FormContext &form, QWidget *window) : form_(form), window_(window) {}

    void SaveSystemColors();
    void SetNightColors();
    void RestoreSystemColors();
    void chkNightVision_Click();

private:
    FormContext &form_;
    QWidget *window_;
};
