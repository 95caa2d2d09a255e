// The move to an absolute position. Each pass is one run sized from the
// motion model and trimmed while it runs from the micrometer's readings; the
// final approach always runs towards the configured side, so a target behind
// the focuser (or one it overshot) is first passed by a short back-off and
// then approached again. Every run refines the model. What to do next is
// planned in MovePlanning.h; this drives the motor and the micrometer by it.
#pragma once

#include "focuser/FocuserTypes.h"

#include <atomic>
#include <functional>
#include <optional>

namespace focuser {

class MotorRun;
class PositionSampler;

class Positioner {
public:
    // How much one run moves the model towards what it showed.
    static constexpr double kRefineWeight = 0.3;

    Positioner(MotorRun &run, PositionSampler &sampler, const std::atomic<bool> &cancelled)
        : run_(run), sampler_(sampler), cancelled_(cancelled)
    {
    }

    // After every pass, with its number and the position at rest.
    std::function<void(int pass, std::optional<double> position)> onPass;

    // Drives the focuser to `target`. `model` is refined by every run and
    // must hold the settings' fast speed; `lastDirection` is the direction
    // of the run before and becomes that of the last run made.
    Result moveTo(double target, const PositionerSettings &settings, MotionModel &model,
                  std::optional<Direction> &lastDirection);

private:
    MotorRun &run_;
    PositionSampler &sampler_;
    const std::atomic<bool> &cancelled_;
};

} // namespace focuser
