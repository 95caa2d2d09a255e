/*
 * Simulates the spindle position by integrating lazily: each call that takes a time first advances
 * to it, adding the travel of the current run and of every coast still running out. A run moves
 * only after its take-up has passed: dead time plus jitter, plus slack on a reversal, lengthened
 * as speed drops. Its rate depends on speed, direction and a sinusoidal drift. Stopping a moving
 * run leaves a coast that slows to zero. The position is clamped to the end stops after each
 * advance.
 */
#include "FocuserMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelcorsim {

FocuserMotion::FocuserMotion(const Parameters &parameters)
    : parameters_(parameters),
      // Not the reading noise's own sequence: the two stay independent.
      random_(parameters.seed ? *parameters.seed + 1 : std::random_device{}()), position_(parameters.startPosition)
{
}

double FocuserMotion::rate(int speed) const
{
    const int minSpeed = parameters_.minSpeed;
    // No motion below the minimum speed or at zero speed. Above it, the rate grows linearly to
    // ratePerMs at kFullSpeed, so a speed midway between minSpeed and kFullSpeed gives half of
    // ratePerMs.
    if (speed < minSpeed || speed <= 0)
        return 0.0;
    // Guards the division when the minimum is at or above full speed.
    if (minSpeed >= kFullSpeed)
        return parameters_.ratePerMs;
    return parameters_.ratePerMs * (speed - minSpeed) / (kFullSpeed - minSpeed);
}

double FocuserMotion::rateAt(int speed, Direction direction, double nowMs) const
{
    const double load = direction == Direction::Reverse ? parameters_.reverseRateFactor : 1.0;
    // The drift period is in seconds and nowMs in ms. With rateDrift 0.1, the rate swings between
    // 0.9 and 1.1 times its base once per period.
    const double phase = 2.0 * std::numbers::pi * nowMs / (parameters_.driftPeriodS * 1000.0);
    return rate(speed) * load * (1.0 + parameters_.rateDrift * std::sin(phase));
}

double FocuserMotion::slackMs(int speed) const
{
    // Dead and slack times are given at full speed and stretch inversely with speed: at half of
    // kFullSpeed they double. At zero speed they never end.
    if (speed <= 0)
        return std::numeric_limits<double>::infinity();
    return parameters_.slackMs * kFullSpeed / speed;
}

double FocuserMotion::jitterMs()
{
    if (parameters_.deadJitterMs <= 0.0)
        return 0.0;
    return std::uniform_real_distribution<double>(-parameters_.deadJitterMs, parameters_.deadJitterMs)(random_);
}

double FocuserMotion::deadMs(int speed) const
{
    if (speed <= 0)
        return std::numeric_limits<double>::infinity();
    return parameters_.deadMs * kFullSpeed / speed;
}

double FocuserMotion::backlashMs(int speed) const
{
    return deadMs(speed) - parameters_.coastMs / 2.0;
}

double FocuserMotion::clamped(double position) const
{
    return std::clamp(position, parameters_.minPosition, parameters_.maxPosition);
}

void FocuserMotion::advanceTo(double nowMs)
{
    // A time at or before the last advance changes nothing, so the position never runs backwards.
    if (nowMs <= nowMs_)
        return;
    double travel = driveTravel(nowMs_, nowMs);
    for (const Coast &coast : coasts_)
        travel += coastTravel(coast, nowMs_, nowMs);
    // Coasts that have run out by nowMs are dropped only after their travel has been counted.
    std::erase_if(coasts_, [&](const Coast &c) { return c.startMs + parameters_.coastMs <= nowMs; });
    position_ = clamped(position_ + travel);
    nowMs_ = nowMs;
}

double FocuserMotion::driveTravel(double fromMs, double toMs)
{
    if (!running_)
        return 0.0;
    double movingFromMs = fromMs;
    // takeUpLeft_ is counted in full-speed ms. At speed s it lasts takeUpLeft_ * kFullSpeed / s
    // real ms, and only the time after that moves the spindle.
    if (takeUpLeft_ > 0.0) {
        if (speed_ <= 0)
            return 0.0;
        const double takeUpEndMs = fromMs + takeUpLeft_ * kFullSpeed / speed_;
        if (takeUpEndMs >= toMs) {
            // The interval ends inside the take-up, so only the part that has passed, scaled back
            // to full-speed ms, is consumed.
            takeUpLeft_ -= (toMs - fromMs) * speed_ / kFullSpeed;
            return 0.0;
        }
        takeUpLeft_ = 0.0;
        movingFromMs = takeUpEndMs;
    }
    // The rate at the midpoint of the moving part stands for the drifting rate over the whole
    // interval.
    const double midMs = (movingFromMs + toMs) / 2.0;
    return static_cast<int>(direction_) * rateAt(speed_, direction_, midMs) * (toMs - movingFromMs);
}

// The coasting speed falls linearly from the run's rate to 0 over COAST_MS,
// so the travel is that line's integral over the part of [from, to] it covers.
double FocuserMotion::coastTravel(const Coast &coast, double fromMs, double toMs) const
{
    const double length = parameters_.coastMs;
    const double a = std::max(fromMs, coast.startMs) - coast.startMs;
    const double b = std::min(toMs, coast.startMs + length) - coast.startMs;
    if (length <= 0.0 || b <= a)
        return 0.0;
    // Integral of rate * (1 - t / length) from a to b. A whole coast (a = 0, b = length 100)
    // travels rate * (100 - 50), half of what a full-rate run of that length would.
    return coast.sign * coast.rate * ((b - a) - (b * b - a * a) / (2.0 * length));
}

double FocuserMotion::restingPosition() const
{
    double travel = 0.0;
    // Each coast is integrated from now to its own end, ignoring any later runs.
    for (const Coast &coast : coasts_)
        travel += coastTravel(coast, nowMs_, coast.startMs + parameters_.coastMs);
    return clamped(position_ + travel);
}

void FocuserMotion::place(double position, double nowMs)
{
    advanceTo(nowMs);
    running_ = false;
    // Pending coasts are discarded, and lastDirection_ is kept for the next reversal check.
    coasts_.clear();
    position_ = clamped(position);
}

void FocuserMotion::start(Direction direction, double nowMs)
{
    advanceTo(nowMs);
    // A start in the same direction leaves the run and its remaining take-up untouched.
    if (running_ && direction == direction_)
        return;
    // Stopping first turns a moving run in the other direction into a coast.
    stop(nowMs);
    // Slack is added only when the direction differs from the previous run's. The first run ever
    // (lastDirection_ None) gets none, and negative jitter cannot push the take-up below zero.
    const bool reversal = lastDirection_ != Direction::None && direction != lastDirection_;
    takeUpLeft_ = std::max(0.0, parameters_.deadMs + jitterMs() + (reversal ? parameters_.slackMs : 0.0));
    direction_ = direction;
    lastDirection_ = direction;
    running_ = true;
}

void FocuserMotion::stop(double nowMs)
{
    advanceTo(nowMs);
    const double runRate = rateAt(speed_, direction_, nowMs);
    // A coast is left only if the spindle was actually moving. A run still in take-up, at zero
    // rate, or with no coast time leaves none.
    if (running_ && takeUpLeft_ <= 0.0 && runRate > 0.0 && parameters_.coastMs > 0.0)
        coasts_.push_back({nowMs, runRate, static_cast<int>(direction_)});
    running_ = false;
}

void FocuserMotion::setSpeed(int speed, double nowMs)
{
    // Travel up to nowMs is counted at the old speed, so the new speed affects only later time.
    advanceTo(nowMs);
    speed_ = speed;
}

} // namespace zelcorsim
