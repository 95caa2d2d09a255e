// The automatic calibration: at each speed, six runs back and forth (away,
// away, back, back, away, back) with the micrometer read while they run.
// Each run gives the moment its travel began, its rate and its coast; a run
// in the same direction as the one before gives the dead time, a run that
// reverses gives the dead time plus the slack.
//
// "Away" is forward, or reverse near the upper end of the travel, so that
// the runs stay clear of an end stop. Close to an end, one more run away
// comes first, so that the runs back do not end on the stop; an end stop
// the limits did not tell of shows as a run without travel (or one that
// stops), and the runs then start again the other way. A calibration that fails after moving the
// focuser brings it back to where it started.
#pragma once

#include "focuser/FocuserTypes.h"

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

    // Less room than this between the focuser and an end of the travel
    // (units) counts as close to it.
    static constexpr double kRoomNeeded = 0.25;
    // A failed calibration that left the focuser closer than this to its
    // start (units) leaves it there.
    static constexpr double kReturnLeast = 0.002;

    // The travel as far as the caller knows it: the positioner's limits.
    struct Travel {
        double min = 0.0;
        double max = 12.7;
    };

    Calibrator(MotorRun &run, PositionSampler &sampler, const std::atomic<bool> &cancelled, Travel travel)
        : run_(run), sampler_(sampler), cancelled_(cancelled), travel_(travel)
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
    std::optional<SpeedModel> measureSequence(const std::vector<Direction> &sequence, int speed, double &position,
                                              std::optional<Direction> &lastDirection, bool &blocked, std::string &why);
    // `blocked`: the run failed because the focuser did not travel (or
    // stopped), as at an end stop.
    std::optional<RunObservation> measureRun(Direction direction, int speed, double &position,
                                             std::optional<Direction> lastDirection, bool &blocked, std::string &why);
    Direction awayFromNearerEnd(double position) const;
    bool closeBehind(double position, Direction away) const;
    void returnTo(double start, int speed, std::optional<Direction> &lastDirection);

    MotorRun &run_;
    PositionSampler &sampler_;
    const std::atomic<bool> &cancelled_;
    Travel travel_;
    int runs_ = 0;
    std::optional<double> start_; // where the calibration found the focuser
};

} // namespace focuser
