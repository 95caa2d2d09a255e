#include "focuser/internal/MovePlanning.h"

#include "focuser/internal/Directions.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/MotorRun.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace focuser {
namespace {
// How far past the latest reading a run whose travel has not begun is kept
// going: beyond the quiet time before its end, in which no reading comes,
// and some polls more (a busy machine may hold a poll back for a few ms),
// but not so far that it goes on long without readings.
constexpr double kKeepAliveMs = GuardedAdapter::kQuietBeforeOffMs + 7.0;

// The settle time's parts. The model's coast is the run-down given as
// milliseconds of travel at the full rate; a motor that slows evenly to rest
// covers that in twice the time. A few ms beyond the two coasts wait out the
// whole run-down of a coast the model has short by a third; what it still
// travels near its end shrinks with the square of the time left, so one
// short by half leaves an eighth of a digit at full speed. They are also
// the floor for a speed whose coast is (or is thought) nil: the sample at
// rest does not begin on the last of the travel. Sampled after the whole
// run-down, the coast learned from it stays whole.
constexpr double kSettleMarginMs = 3.0;
constexpr double kSettleCoasts = 2.0;

bool reverses(std::optional<Direction> last, Direction next)
{
    // Not knowing the run before, plan for the slack: the readings trim a
    // run that starts early.
    return !last || *last != next;
}

Direction approachOf(const PositionerSettings &settings)
{
    return settings.approachFrom == Side::Below ? Direction::Forward : Direction::Reverse;
}

bool arrived(const MoveState &state, const PositionerSettings &settings)
{
    const double off = std::fabs(state.target - state.position);
    // Asked to move, the focuser moves unless it stands on the target
    // itself: a sample that rounds to it.
    const bool mayStay = state.pass > 0 || !settings.moveUnlessAtTarget || off < kMicDigit / 2;
    return mayStay && off <= state.tolerance;
}

struct Heading {
    Direction direction;
    int speed;
    double aim;
};

// Towards the target from the approach side, fast where the travel is long
// enough for the readings to trim the run, else at the fine speed; behind
// the target, or too close to reach it from here, past it by the back-off
// to come again.
Heading headingFor(double target, double position, const PositionerSettings &settings, const MotionModel &model)
{
    const Direction approach = approachOf(settings);
    const double ahead = signOf(approach) * (target - position);
    if (ahead > 0) {
        const Motion *fast = model.find(settings.fastSpeed, approach);
        if (fast && ahead >= std::max(minTravel(*fast), kFastLeastDigits * kMicDigit))
            return {approach, settings.fastSpeed, target};
        const Motion *fine = model.find(settings.fineSpeed, approach);
        if (fine && ahead >= minTravel(*fine))
            return {approach, settings.fineSpeed, target};
    }
    return {opposite(approach), settings.fastSpeed, target - signOf(approach) * settings.backOff};
}

PlannedRun runFor(const Heading &heading, const Motion &m, double position, std::optional<Direction> last)
{
    PlannedRun run;
    run.direction = heading.direction;
    run.speed = heading.speed;
    run.aim = heading.aim;
    run.motion = m;
    run.travel = signOf(heading.direction) * (heading.aim - position);
    run.reversal = reverses(last, heading.direction);
    run.knownReversal = last ? std::optional<bool>(*last != heading.direction) : std::nullopt;
    run.delayMs = startDelayMs(m, run.reversal);
    run.ms = msFor(m, run.travel, run.reversal);
    run.longestMs =
        run.ms + kAllowanceMs + kAllowanceOfDelay * run.delayMs + kAllowanceOfTravel * (run.ms - run.delayMs);
    run.settleMs = settleMs(m);
    return run;
}
} // namespace

NextMove planNextMove(const MoveState &state, const PositionerSettings &settings, const MotionModel &model)
{
    if (arrived(state, settings))
        return {Verdict::Arrived, {}};
    if (state.pass >= settings.maxPasses)
        return {Verdict::OutOfPasses, {}};
    const Heading heading = headingFor(state.target, state.position, settings, model);
    const Motion *motion = model.find(heading.speed, heading.direction);
    if (!motion)
        return {Verdict::LacksSpeed, {}};
    return {Verdict::Run, runFor(heading, *motion, state.position, state.lastDirection)};
}

double settleMs(const Motion &m)
{
    return kSettleMarginMs + kSettleCoasts * m.coastMs;
}

std::optional<double> trimmedEnd(const PlannedRun &run, const RunTrack &track)
{
    const Motion &m = run.motion;
    if (const std::optional<RunTrack::Fit> fit = track.fit(std::numeric_limits<double>::infinity(), m.ratePerMs))
        return fit->onsetMs + run.travel / fit->ratePerMs - m.coastMs;
    if (track.points().empty())
        return std::nullopt;
    return std::max(run.ms, track.points().back().ms + kKeepAliveMs);
}

double promisedTravel(const PlannedRun &run, double atMs)
{
    return run.motion.ratePerMs / 2 * std::max(0.0, atMs - (run.delayMs * (1 + kAllowanceOfDelay) + kAllowanceMs));
}

bool movedAtRest(double from, double rest)
{
    return std::fabs(rest - from) >= kStillDigits * kMicDigit;
}

bool notMoving(const PlannedRun &run, double from, double rest, double ranMs, int readings)
{
    if (movedAtRest(from, rest))
        return false;
    const bool ranToLongest = ranMs >= run.longestMs - 1 && readings >= MotorRun::kStallReadings;
    return ranToLongest || promisedTravel(run, ranMs) >= kStallCheckDigits * kMicDigit;
}

} // namespace focuser
