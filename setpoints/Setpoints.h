// The ten setpoints: selecting one, setting it from the reading, adding it
// with a note, clearing it, and going to it.
#pragma once

#include "app/FormContext.h"

class Positioning;

class Setpoints {
public:
    Setpoints(FormContext &form, Positioning &positioning) : form_(form), positioning_(positioning) {}

    void cboSP_Click();
    void cmdSetSP_Click();
    void cmdAddSP_Click();
    void cmdClearSP_Click();
    void cmdGotoSP_Click();

private:
    FormContext &form_;
    Positioning &positioning_;
};
