// Typing and stepping the poll time and the two proximity tolerances.
#pragma once

#include "app/FormContext.h"

// Holds the form context by reference, so it must not outlive that FormContext.
class ReadoutEntry {
public:
    explicit ReadoutEntry(FormContext &form) : form_(form) {}

    // 13 is the ASCII carriage return, which the Enter key sends.
    static constexpr int kEnterKey = 13;

    // Each of the three fields has the same four handlers: key press, lost focus, step down and
    // step up.
    void txtPollTime_KeyPress(int KeyAscii);
    void txtPollTime_LostFocus();
    void updPollTime_DownClick();
    void updPollTime_UpClick();
    void txtGreen_KeyPress(int KeyAscii);
    void txtGreen_LostFocus();
    void updGreen_DownClick();
    void updGreen_UpClick();
    void txtYellow_KeyPress(int KeyAscii);
    void txtYellow_LostFocus();
    void updYellow_DownClick();
    void updYellow_UpClick();

private:
    FormContext &form_;
};
