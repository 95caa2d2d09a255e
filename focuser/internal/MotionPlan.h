// What the motion model predicts for one run, and how one run's observation
// refines it.
#pragma once

#include "focuser/FocuserTypes.h"

#include <optional>

namespace focuser {

// The shortest stretch of travel a planned run is given beyond its dead
// time: shorter runs would depend on the motor's start-up more than on the
// model.
inline constexpr double kShortestTravelMs = 1.0;

// From switch-on to the first travel.
inline double startDelayMs(const Motion &m, bool reversal)
{
    return m.deadMs + (reversal ? m.slackMs : 0.0);
}

// The run length that travels `travel`; at least the dead time plus
// kShortestTravelMs, so that no run is planned that the model says cannot
// move the focuser.
double msFor(const Motion &m, double travel, bool reversal);
// The least travel a planned run makes.
double minTravel(const Motion &m);

// What one run showed; a field is empty where the run could not tell.
struct RunObservation {
    Direction direction = Direction::Forward;
    int speed = 0;
    std::optional<bool> reversal; // empty when the run before is unknown
    std::optional<double> onsetMs;
    std::optional<double> ratePerMs;
    std::optional<double> coastMs;
};

// Moves the entry of the run's speed and direction towards what the run
// showed, by `weight` (0..1). Nothing happens for a speed not in the model.
void refine(MotionModel &model, const RunObservation &observed, double weight);

SpeedModel *findSpeed(MotionModel &model, int speed);
// The model holds both directions at the settings' fast and fine speeds.
bool hasSpeeds(const MotionModel &model, const PositionerSettings &settings);

} // namespace focuser
