// Typing and stepping the poll time and the two proximity tolerances. A typed
// value is applied by the Enter key or when the keyboard moves on to another
// control of the window (not when a context menu opens over the box or another
// window takes the keyboard); each handler writes the resulting value back
// into its own box.
#pragma once

#include "window/form/FormContext.h"

class QLineEdit;

class ReadoutEntry {
public:
    explicit ReadoutEntry(FormContext &form) : form_(form) {}

    static constexpr int kEnterKey = 13;
    static constexpr int kLowestPollTime = 200;   // ms
    static constexpr int kHighestPollTime = 1000; // ms
    static constexpr double kToleranceStep = 0.0001;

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
    void applyPollTime();
    // Steps the poll time by `step` ms (in a wider type, so that a stored
    // value at the end of the 16-bit range is pulled into the range by the
    // bound test like any other value outside it).
    void stepPollTime(int step);
    void showPollTime();
    static void applyTolerance(QLineEdit *box, float &tolerance);
    static void stepTolerance(QLineEdit *box, float &tolerance, double step);

    FormContext &form_;
};
