#include "servers/StepScale.h"

#include <algorithm>
#include <cmath>

namespace servers {

static_assert(StepScale::kStepsPerUnit == 10000, "a step is the micrometer's last digit, 0.0001");

double StepScale::toSteps(double reading) const
{
    return std::round(sign() * (reading - zero_) * kStepsPerUnit);
}

double StepScale::toReading(double steps) const
{
    return zero_ + sign() * steps / kStepsPerUnit;
}

// Both ends come from toReading(), the very function that turns a step
// target into the reading the core is asked to reach. Its steps (a sign
// change, one division, one addition) are each rounded to nearest, and
// rounding to nearest never reverses an order: a target of 0 or of exactly
// maxSteps lands on the end itself, every step number between them lands
// between, and a target past an end lands outside it unless it lies closer
// to the end than a double can tell apart (some 2e-11 of a step at a reading
// of 12.7). So exact ends need no room, and none is added: room of a
// hundredth of a step would let a target that far past the maximum through.
StepScale::Limits StepScale::limits(double maxSteps) const
{
    const double atZero = toReading(0);
    const double atMaximum = toReading(maxSteps);
    return {std::min(atZero, atMaximum), std::max(atZero, atMaximum)};
}

focuser::Direction StepScale::direction(bool outward) const
{
    return outward != reversed_ ? focuser::Direction::Forward : focuser::Direction::Reverse;
}

void StepScale::sync(double reading, double steps)
{
    zero_ = reading - sign() * steps / kStepsPerUnit;
}

void StepScale::setReversed(bool reversed, std::optional<double> readingNow)
{
    if (reversed == reversed_)
        return;
    const std::optional<double> stepsNow = readingNow ? std::optional(toSteps(*readingNow)) : std::nullopt;
    reversed_ = reversed;
    if (stepsNow)
        sync(*readingNow, *stepsNow);
}

} // namespace servers
