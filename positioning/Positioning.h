// Closed-loop positioning: a validated sample of the micrometer, a timed
// nudge of the motor, the settling pause, calibration and the move to the
// selected setpoint.
//
// Everything runs on the user-interface thread. GetPos and Nudge let pending
// events run while they wait, so any handler (the pulse tick, Motor Stop, a
// close of the window) can run inside them; SettlePause lets nothing run.
#pragma once

#include "form/FormContext.h"

#include <QString>

#include <cstdint>
#include <optional>

class Readout;

class Positioning {
public:
    Positioning(FormContext &form, Readout &readout) : form_(form), readout_(readout) {}

    // One sample: up to six readings until one is valid (magnitude below 14),
    // shown like any reading. 10000 when no reading could be had.
    float GetPos();
    // Runs the motor (Dir true: the adapter's forward) for NudgeTime ms and
    // returns once the pulse is over; true only when the pulse timer ended it.
    bool Nudge(bool Dir, std::int32_t NudgeTime);
    // A short pause that lets the focuser come to rest; no events run.
    void SettlePause();
    // Measures travel rate and backlash at full and at low speed into
    // HiSpeed/HSBacklash and LoSpeed/LSBacklash; false when a stage failed.
    bool Calibrate();
    // Drives the focuser to the selected setpoint by timed pulses and
    // readings; reports the outcome in a message box.
    void GotoPos();

    // "Calibrate": calibrates and, when that succeeds, reports the results.
    void cmdCalibrate_Click();
    // "Show Calibrate and Go To": shows or hides both buttons.
    void chkShowPositioning_Click();

private:
    struct Measurement {
        float rate = 0;             // units per ms
        std::int32_t backlash = 0;  // ms
    };

    // Sampling.
    bool readOnce(MicBuffer &buffer, QString &text);

    // Nudge.
    bool waitForPulseEnd();
    void letEventsRunInWait();
    void switchOffAfterNudge();

    // Calibration.
    std::optional<Measurement> measure(bool Dir);
    bool calibrateSpeed(std::int16_t speed, float &rate, std::int32_t &backlash);
    QString calibrationReport() const;

    // Go to setpoint.
    bool readyForApproach(float target, float position);
    std::optional<std::int32_t> nudgeTimeFor(std::int16_t pass, float target, float position);
    // The late ends: arrived or gave up (Continuous off, slider speed back,
    // then the message), and not moving (the message first).
    void endApproach(const QString &message);
    void endNotMoving();
    // Motor Stop during the approach: "Stopped" has been said already.
    void endStopped();
    // The pass and the distance still to go, in the setpoint frame's title.
    void showProgress(std::int16_t pass, float target, float position);
    void clearProgress();

    void sendSpeed(std::int16_t speed);
    void restoreSliderSpeed();

    FormContext &form_;
    Readout &readout_;
};
