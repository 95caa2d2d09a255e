// The motor seen while it runs, whoever started it (a motor button, a pulse,
// a go-to, a calibration): the status line names the run ("Motor: forward,
// full speed", "Motor: reverse, 124 ms pulse") and the position's frame says
// the motor runs, while the position box follows the focuser. At rest both
// return to their designed look.
//
// Directions are named as the motor buttons' captions name them: the
// adapter's reverse command is "forward" ("Fwd Full"), its forward command
// "reverse" ("Rev Full").
#pragma once

#include "focuser/FocuserTypes.h"
#include "window/form/FormContext.h"

#include <QObject>
#include <QTimer>

#include <optional>

class MotorControl;
class Positioning;
class Readout;

class MotorRunShown : public QObject {
public:
    // Readings while a run started by hand lasts, ms: as often as the
    // fastest continuous reading.
    static constexpr int kReadingMs = 200;

    MotorRunShown(FormContext &form, Readout &readout, MotorControl &motor, Positioning &positioning, QObject *parent);

    // A motor start (with its direction) or stop, on this thread.
    void motorChanged(std::optional<focuser::Direction> running);
    bool running() const { return running_.has_value(); }

private:
    QString runText(focuser::Direction direction) const;
    // A reading on the way, unless something else reads already: continuous
    // reading, or the operation, whose own readings are shown.
    void readOnTheWay();

    FormContext &form_;
    Readout &readout_;
    MotorControl &motor_;
    Positioning &positioning_;
    QTimer reading_;
    std::optional<focuser::Direction> running_;
};
