// The automatic calibration: at each speed, six runs back and forth (forward,
// forward, reverse, reverse, forward, reverse) with the micrometer read while
// they run. Each run gives the moment its travel began, its rate and its
// coast; a run in the same direction as the one before gives the dead time,
// a run that reverses gives the dead time plus the slack.
#pragma once

#include "focuser/Focuser.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace focuser {

class MotorRun;
class PositionSampler;
struct RunObservation;

class Calibrator {
public:
    // Each run travels this long once the travel has begun.
    static constexpr double kMeasureMs = 250.0;
    // A run that shows no travel within this long fails the calibration.
    static constexpr double kLongestRunMs = 3000.0;

    Calibrator(MotorRun &run, PositionSampler &sampler, const std::atomic<bool> &cancelled)
        : run_(run), sampler_(sampler), cancelled_(cancelled)
    {
    }

    // Called after every run with the run's number (1, 2, ...) and the
    // position at rest after it.
    std::function<void(int run, std::optional<double> position)> onRun;

    // The model at these speeds, or the reason it could not be measured
    // (cancelled() tells a stop from a failure). `lastDirection` is the
    // direction of the run before and becomes that of the last run made.
    std::optional<MotionModel> calibrate(const std::vector<int> &speeds, std::optional<Direction> &lastDirection,
                                         std::string &why);

private:
    std::optional<SpeedModel> calibrateSpeed(int speed, std::optional<Direction> &lastDirection, std::string &why);
    std::optional<RunObservation> measureRun(Direction direction, int speed, double &position,
                                             std::optional<Direction> lastDirection, std::string &why);

    MotorRun &run_;
    PositionSampler &sampler_;
    const std::atomic<bool> &cancelled_;
    int runs_ = 0;
};

} // namespace focuser
