// Closed-loop positioning in the window: a validated sample of the
// micrometer, the calibration and the move to the selected setpoint.
//
// The calibration and the move are the focuser core's, started through
// focuser/DirectControl.h (the window reaches the core only through its face):
// they run on the core's operation and timing threads, and the window waits
// for their end while it keeps handling events, so Motor Stop, the pulse
// buttons' ends and a close of the window run meanwhile. What the window
// shows and says of them (the report, the messages, the end states) is its
// own and lives here.
#pragma once

#include "focuser/FocuserTypes.h"
#include "window/form/FormContext.h"
#include "window/readout/Reading.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Readout;

class Positioning {
public:
    Positioning(FormContext &form, Readout &readout) : form_(form), readout_(readout) {}

    // One validated sample from the core's sampler, shown like any reading.
    // 10000 when no reading could be had, after the message "Error reading
    // micrometer: " with the micrometer's last text.
    float GetPos();
    // Measures the motion model at full and at low speed and fills HiSpeed,
    // HSBacklash, LoSpeed, LSBacklash and Calibrated from it; false when the
    // calibration did not complete (its message has been shown).
    bool Calibrate();
    // Drives the focuser to the selected setpoint; reports the outcome in a
    // message box.
    void GotoPos();

    // A calibration runs (on its own or before a go-to).
    bool calibrating() const { return calibrating_; }

    // "Calibrate": calibrates and, when that succeeds, reports the results.
    void cmdCalibrate_Click();
    // The report of the calibration in hand: HiSpeed, HSBacklash, LoSpeed
    // and LSBacklash, one line each after the Direction line.
    QString calibrationReport() const;
    // "Show Calibrate and Go To": shows or hides both buttons.
    void chkShowPositioning_Click();

    // The core's reports of the operation under way, posted to this thread.
    void operationProgress(const focuser::Progress &progress);
    void operationEnded(const focuser::Result &result, const focuser::MotionModel &model);
    // A reading the operation took while its motor ran: shown like any.
    void runReading(double reading);

    // The motion model the calibration measured and every move refines. The
    // settings keep it as these texts (focuser/ModelText.h); with none
    // stored, a calibration kept in HiSpeed, HSBacklash, LoSpeed and
    // LSBacklash (Calibrated true) stands in for it.
    void loadModel(const QStringList &stored);
    QStringList modelTexts() const;
    // A calibration recorded by any program through the same adapter
    // library (the focuser's history), taken as the window's own.
    void takeSharedModel(const focuser::MotionModel &model) { adoptModel(model); }
    // Called after every operation that changed the model, so that it is
    // kept at once.
    std::function<void()> modelChanged;

private:
    // Starts an operation on the core and waits for its end with events
    // running; Motor Stop cancels it. Nothing when it could not start.
    std::optional<focuser::Result> runOperation(bool started);
    void adoptModel(const focuser::MotionModel &model);
    bool calibrated() const;
    void showPosition(double position);
    // Where the samples of the operation under way come from, for the plot.
    plot::Source sampleSource() const;

    // The ends of the move, after which the slider's speed is back.
    void endApproach(const QString &message);
    void endNotMoving();
    void endStopped();
    void showProgress(int pass, double target, std::optional<double> position);
    void showCalibrationStep(int run);
    // One sample at rest, shown: what the box shows after an operation.
    void showFreshReading();
    void clearProgress();

    void sendSpeed(std::int16_t speed);
    void restoreSliderSpeed();

    FormContext &form_;
    Readout &readout_;
    focuser::MotionModel model_;
    std::optional<focuser::Result> ended_; // of the operation waited for
    std::optional<double> target_;         // of the move under way
    int pass_ = 0;                         // the pass its title names
    bool calibrating_ = false;
    QString calibrationStatus_; // the status line while it runs
};
