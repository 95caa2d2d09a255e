// The closed-loop operations, calibration and the move to a position, as an
// operation thread runs them, whichever front end asked: the facade's
// operation thread (focuser/Focuser.h) and the window's (DirectControl) run
// these same functions on the same timing thread, sampler and model.
#pragma once

#include "focuser/FocuserTypes.h"

#include <atomic>
#include <functional>
#include <optional>

namespace focuser {

class PulseTimer;
class PositionSampler;

struct ClosedLoopParts {
    PulseTimer &timer;
    PositionSampler &sampler;
    // Raised by a stop: the run under way is cut and the operation ends.
    const std::atomic<bool> &cancelled;
    // The direction of the run before; becomes that of the last run made.
    std::optional<Direction> &lastDirection;
    // Each valid reading taken while the motor runs.
    std::function<void(double reading)> runReading;
    // After every calibration run and every pass of a move.
    std::function<void(const Progress &)> progress;
};

// Measures the model at the settings' fast and fine speeds into `model`,
// which is left as it was when the calibration fails. The result has no
// position: the caller knows the latest.
Result calibrateModel(ClosedLoopParts &parts, const PositionerSettings &settings, MotionModel &model);

// Drives the focuser to `target`, calibrating first when `model` lacks the
// settings' speeds; every run refines `model`.
Result moveToTarget(ClosedLoopParts &parts, double target, const PositionerSettings &settings, MotionModel &model);

} // namespace focuser
