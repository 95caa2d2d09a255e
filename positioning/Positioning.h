// Closed-loop positioning: a validated sample of the micrometer, a timed
// nudge of the motor, the settling pause, calibration and the move to the
// selected setpoint.
#pragma once

#include "app/FormContext.h"

#include <cstdint>

class Readout;

class Positioning {
public:
    Positioning(FormContext &form, Readout &readout) : form_(form), readout_(readout) {}

    float GetPos();
    bool Nudge(bool Dir, std::int32_t NudgeTime);
    void SettlePause();
    bool Calibrate();
    void GotoPos();

    void cmdCalibrate_Click();

private:
    FormContext &form_;
    Readout &readout_;
};
