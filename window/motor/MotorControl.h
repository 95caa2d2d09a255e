// Driving the motor by hand, the LED, the PWM frequency, the speed and pulse
// sliders, reopening the adapter, and the end of a timed pulse.
//
// Every handler but Connect Interface, the pulse-time slider and the tick
// tests ZelcorConnected once before its first command and refuses with "Not
// Connected to Zelcor" when it is zero. The stops (Motor Stop, a hold button's
// release) say the same but switch the motor off all the same. The result of every command sent here
// (Zelcor_Reset's excepted) overwrites ZelcorConnected at once, so the last
// command of a handler decides whether the adapter counts as connected.
#pragma once

#include "window/form/FormContext.h"
#include "window/motor/LostReleaseWatch.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

class MotorControl {
public:
    explicit MotorControl(FormContext &form) : form_(form) {}

    // "Fwd Full" and "Rev Full". The buttons' names and captions run opposite
    // ways on purpose: cmdMotorReverse ("Fwd Full") sends the adapter's
    // reverse command, cmdMotorForward ("Rev Full") its forward command.
    void cmdMotorReverse_Click();
    void cmdMotorForward_Click();
    // "Fwd Click/Hold" and "Rev Click/Hold": any mouse button runs the motor
    // while held; the keyboard does nothing.
    void cmdMotorReverseHold_MouseDown();
    void cmdMotorReverseHold_MouseUp();
    void cmdMotorForwardHold_MouseDown();
    void cmdMotorForwardHold_MouseUp();
    // "Fwd Pulse" and "Rev Pulse": the motor runs for tmrPulse's interval,
    // timed and switched off by the core's timing thread.
    void cmdMotorReversePulse_Click();
    void cmdMotorForwardPulse_Click();
    // "Motor Stop": raises StopRequested before anything else.
    void cmdMotorOff_Click();
    // The stop from anywhere (Escape, the Plot tab's Stop): what Motor Stop
    // does, without its message, and the operation under way ended at once.
    void stopAll();
    void cmdPlotStop_Click() { stopAll(); }
    // Before the program is stopped (Ctrl-Z): the same, so that nothing runs
    // while the program cannot watch it.
    void stopBeforeSuspend() { stopAll(); }
    void cmdConnectIF_Click();
    void cmdLED_On_Click();
    void cmdLED_Off_Click();
    void optFreq16x_Click();
    void optFreq4x_Click();
    void optFreq1x_Click();
    void sldSpeed_Change();
    void sldTime_Change();
    // The rest of a timed pulse's end, once the core's timing
    // thread has sent off and red whatever ZelcorConnected held: their
    // results are kept, so the end can mark the adapter connected again.
    void tmrPulse_Timer(const focuser::DirectControl::PulseEnd &end);

    // What the last run started here was ("full speed", "held, speed 200",
    // "124 ms pulse"), for showing the run while it lasts.
    QString runKind() const { return runKind_; }

    // Told when Connect Interface has opened the adapter, before it says so.
    std::function<void()> adapterOpened;

private:
    using Command = std::int16_t (focuser::DirectControl::*)();
    using Handler = void (MotorControl::*)();

    // The connection test: true when ZelcorConnected is nonzero, otherwise
    // shows "Not Connected to Zelcor".
    bool connectionTest() const;
    // One guarded command, its result kept.
    void sendGuarded(Command command);
    // After one test, the motor command and LED green; false when refused.
    bool startMotor(Command motorCommand);
    // Off and LED red; see the definition for why it does not wait for the
    // connection test.
    void stopMotor();
    void startPulse(Command motorCommand);
    // A hold button pressed: the motor starts, and the button's release
    // handler is also run should the release itself go astray.
    void holdDown(QWidget *button, Command motorCommand, Handler mouseUp);
    void holdUp();
    void setPwmFrequency(std::int16_t code);

    // The speed as the slider sets it: "full speed" or "speed N".
    QString speedText() const;

    FormContext &form_;
    LostReleaseWatch holdWatch_;
    QString runKind_;
};
