/*
 * Looks up the entries of a MotionModel by speed and direction, turns an entry into planned run
 * lengths and travels, and refines an entry from one run's observation. refine finds the speed's
 * entry and pulls each quantity the run could tell towards what it showed, so repeated runs smooth
 * the model. A speed that is not in the model is never added here.
 */
#include "focuser/internal/MotionPlan.h"

#include <algorithm>

namespace focuser {
namespace {
void moveTowards(double &value, double observed, double weight)
{
    value += weight * (observed - value);
}

Motion &entry(SpeedModel &speed, Direction direction)
{
    return direction == Direction::Forward ? speed.forward : speed.reverse;
}
} // namespace

const Motion *MotionModel::find(int speed, Direction direction) const
{
    for (const SpeedModel &s : speeds) {
        if (s.speed == speed)
            return direction == Direction::Forward ? &s.forward : &s.reverse;
    }
    return nullptr;
}

bool hasSpeeds(const MotionModel &model, const PositionerSettings &settings)
{
    for (Direction d : {Direction::Forward, Direction::Reverse}) {
        if (!model.find(settings.fastSpeed, d) || !model.find(settings.fineSpeed, d))
            return false;
    }
    return true;
}

SpeedModel *findSpeed(MotionModel &model, int speed)
{
    for (SpeedModel &s : model.speeds) {
        if (s.speed == speed)
            return &s;
    }
    return nullptr;
}

double msFor(const Motion &m, double travel, bool reversal)
{
    // Coast carries the focuser on after the off, so it is taken off the moving time: rate 0.01
    // per ms, travel 0.05 and coast 2 ms give 5 - 2 = 3 ms. A rate of zero or less plans only the
    // shortest travel.
    const double moving = m.ratePerMs > 0 ? travel / m.ratePerMs - m.coastMs : 0;
    return startDelayMs(m, reversal) + std::max(moving, kShortestTravelMs);
}

double minTravel(const Motion &m)
{
    // The travel of a run at msFor's floor: kShortestTravelMs of driving plus the coast that
    // follows it, at the entry's rate.
    return m.ratePerMs * (kShortestTravelMs + m.coastMs);
}

void refine(MotionModel &model, const RunObservation &observed, double weight)
{
    SpeedModel *speed = findSpeed(model, observed.speed);
    if (!speed)
        return;
    Motion &m = entry(*speed, observed.direction);
    if (observed.ratePerMs && *observed.ratePerMs > 0)
        moveTowards(m.ratePerMs, *observed.ratePerMs, weight);
    if (observed.coastMs)
        moveTowards(m.coastMs, std::max(*observed.coastMs, 0.0), weight);
    // The onset only includes slack after a reversal, so the dead time learned from other runs is
    // taken off it to leave the slack; results below zero count as zero.
    if (observed.onsetMs && observed.reversal) {
        if (*observed.reversal)
            moveTowards(m.slackMs, std::max(*observed.onsetMs - m.deadMs, 0.0), weight);
        else
            moveTowards(m.deadMs, std::max(*observed.onsetMs, 0.0), weight);
    }
}

} // namespace focuser
