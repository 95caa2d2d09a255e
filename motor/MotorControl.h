// Driving the motor by hand, the LED, the PWM frequency, the speed and pulse
// sliders, reopening the adapter, and the tick that ends a timed pulse.
#pragma once

#include "app/FormContext.h"

class MotorControl {
public:
    explicit MotorControl(FormContext &form) : form_(form) {}

    void cmdMotorReverse_Click();
    void cmdMotorForward_Click();
    void cmdMotorReverseHold_MouseDown();
    void cmdMotorReverseHold_MouseUp();
    void cmdMotorForwardHold_MouseDown();
    void cmdMotorForwardHold_MouseUp();
    void cmdMotorReversePulse_Click();
    void cmdMotorForwardPulse_Click();
    void cmdMotorOff_Click();
    void cmdConnectIF_Click();
    void cmdLED_On_Click();
    void cmdLED_Off_Click();
    void optFreq16x_Click();
    void optFreq4x_Click();
    void optFreq1x_Click();
    void sldSpeed_Change();
    void sldTime_Change();
    void tmrPulse_Timer();

private:
    FormContext &form_;
};
