#include "servers/StepScale.h"

#include <cmath>

double StepScale::toSteps(double reading) const
{
    return std::round(sign() * (reading - zero_) * kStepsPerUnit);
}

double StepScale::toReading(double steps) const
{
    return zero_ + sign() * steps / kStepsPerUnit;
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
