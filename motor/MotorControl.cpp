/*
 * Handlers for the motor form. The motor-off button and the pulse timer both send focuser off and
 * then LED red through zelcor. Each result is written to ZelcorConnected, so the LED call's result
 * is what remains.
 */
#include "motor/MotorControl.h"

#include "app/FormTimer.h"

void MotorControl::cmdMotorReverse_Click() {}
void MotorControl::cmdMotorForward_Click() {}
void MotorControl::cmdMotorReverseHold_MouseDown() {}
void MotorControl::cmdMotorReverseHold_MouseUp() {}
void MotorControl::cmdMotorForwardHold_MouseDown() {}
void MotorControl::cmdMotorForwardHold_MouseUp() {}
void MotorControl::cmdMotorReversePulse_Click() {}
void MotorControl::cmdMotorForwardPulse_Click() {}
void MotorControl::cmdConnectIF_Click() {}
void MotorControl::cmdLED_On_Click() {}
void MotorControl::cmdLED_Off_Click() {}
void MotorControl::optFreq16x_Click() {}
void MotorControl::optFreq4x_Click() {}
void MotorControl::optFreq1x_Click() {}
void MotorControl::sldSpeed_Change() {}
void MotorControl::sldTime_Change() {}

void MotorControl::cmdMotorOff_Click()
{
    FormState &s = form_.state;
    // Set before the off command, so that code which watches StopRequested sees the stop request.
    s.StopRequested = true;
    // TODO(motor): connection test and message
    s.ZelcorConnected = form_.zelcor.Zelcor_FocuserOff();
    s.ZelcorConnected = form_.zelcor.Zelcor_LEDRed();
}

void MotorControl::tmrPulse_Timer()
{
    FormState &s = form_.state;
    // Disabling the timer first makes it fire once for each pulse.
    form_.ui.tmrPulse->setEnabled(false);
    s.PulseActive = false;
    // Clears the pulse before switching off, so PulseActive is false even if the off call fails.
    s.ZelcorConnected = form_.zelcor.Zelcor_FocuserOff();
    s.ZelcorConnected = form_.zelcor.Zelcor_LEDRed();
}
