#include "focuser/internal/Positioner.h"

#include "focuser/internal/Directions.h"
#include "focuser/internal/FocuserLog.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/MotorRun.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace focuser {
namespace {
// Extra run time the trimming may add beyond the plan: a fixed part, a share
// of the dead time (a late start) and a share of the travel (a slow rate).
constexpr double kAllowanceMs = 20.0;
constexpr double kAllowanceOfDelay = 0.25;
constexpr double kAllowanceOfTravel = 0.05;
// A run that the model says travels this many digits but shows less than
// kStillDigits at rest has stalled.
constexpr double kStallCheckDigits = 20.0;
constexpr double kStillDigits = 2.0;
// How far past the latest reading a run whose travel has not begun is kept
// going: beyond the quiet time before its end, in which no reading comes,
// and some polls more (a busy machine may hold a poll back for a few ms),
// but not so far that it goes on long without readings.
constexpr double kKeepAliveMs = GuardedAdapter::kQuietBeforeOffMs + 7.0;
// Resting samples tried after a run before the move fails.
constexpr int kSampleTries = 3;

bool reverses(std::optional<Direction> last, Direction next)
{
    // Not knowing the run before, plan for the slack: the readings trim a
    // run that starts early.
    return !last || *last != next;
}

// The end of a run aimed `travel` away, from the readings so far: from the
// onset they show and the rate, so that the run-down ends on the aim. While
// readings come in and show no travel yet, the start is late and the run is
// kept going (within its longest length) until they do.
std::optional<double> trimmedEnd(const RunTrack &track, const Motion &m, double travel, double plannedMs)
{
    if (const std::optional<RunTrack::Fit> fit = track.fit(std::numeric_limits<double>::infinity(), m.ratePerMs))
        return fit->onsetMs + travel / fit->ratePerMs - m.coastMs;
    if (track.points().empty())
        return std::nullopt;
    return std::max(plannedMs, track.points().back().ms + kKeepAliveMs);
}

// How far apart a sample may lie from the truth, as the learned noise of
// the readings makes it likely: this many standard errors.
constexpr double kDoubtErrors = 2.5;
// The tolerance the samples resolve: a digit for every this many digits of
// the readings' scatter (standard deviation). A sample averages readings
// enough for half a digit, but the last run lands with a scatter of its own
// around the target that its sample cannot tell apart; against the simulated
// focuser a scatter of a digit either way still arrives within one digit,
// one of three digits either way (1.9 to 2.1) within two.
constexpr double kScatterPerDigit = 1.5;

std::string digitsText(double digits, int decimals)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << digits;
    return text.str();
}

// The settings' tolerance, or wider when the samples cannot resolve it; the
// sentence that says so when it is wider.
double usedTolerance(const PositionerSettings &settings, const PositionSampler &sampler, std::string &note)
{
    const double resolvable = std::ceil(sampler.noiseDigits() / kScatterPerDigit) * kMicDigit;
    if (resolvable <= settings.tolerance + 1e-9)
        return settings.tolerance;
    note = "the tolerance was widened to " + digitsText(resolvable / kMicDigit, 0)
           + " digits: the micrometer's readings scatter by " + digitsText(sampler.noiseDigits(), 1)
           + " digits (standard deviation)";
    return resolvable;
}

Result finish(Outcome outcome, double target, std::optional<double> position, int passes, std::string message = {})
{
    Result r;
    r.operation = Operation::MoveTo;
    r.outcome = outcome;
    r.target = target;
    r.position = position;
    r.distance = position ? target - *position : 0;
    r.passes = passes;
    r.message = std::move(message);
    return r;
}
} // namespace

Positioner::Step Positioner::nextStep(double target, double position, const PositionerSettings &settings,
                                      const MotionModel &model) const
{
    const Direction approach = settings.approachFrom == Side::Below ? Direction::Forward : Direction::Reverse;
    const double ahead = signOf(approach) * (target - position);
    if (ahead > 0) {
        const Motion *fast = model.find(settings.fastSpeed, approach);
        if (fast && ahead >= std::max(minTravel(*fast), kFastLeastDigits * kMicDigit))
            return {approach, settings.fastSpeed, target};
        const Motion *fine = model.find(settings.fineSpeed, approach);
        if (fine && ahead >= minTravel(*fine))
            return {approach, settings.fineSpeed, target};
    }
    // Behind the target, or too close to reach it from here: go past it and
    // come again.
    return {opposite(approach), settings.fastSpeed, target - signOf(approach) * settings.backOff};
}

Result Positioner::moveTo(double target, const PositionerSettings &settings, MotionModel &model,
                          std::optional<Direction> &lastDirection)
{
    std::optional<double> position = sampler_.sample();
    if (!position)
        return finish(Outcome::Failed, target, position, 0, "no valid micrometer reading");
    for (int pass = 0;;) {
        // The noise the sampler has learned so far, the first sample's
        // included.
        std::string widened;
        const double tolerance = usedTolerance(settings, sampler_, widened);
        const auto judged = [&](Result r) {
            r.tolerance = tolerance;
            if (!widened.empty())
                r.message = r.message.empty() ? widened : r.message + "; " + widened;
            return r;
        };
        // Just outside the tolerance, a noisy micrometer may be wrong: a
        // second sample halves the doubt before another pass is made.
        const double doubt = std::max(1.0, kDoubtErrors * sampler_.sampleErrorDigits()) * kMicDigit;
        const double off = std::fabs(target - *position);
        if (off > tolerance && off <= tolerance + doubt) {
            if (const std::optional<double> again = sampler_.sample())
                position = (*position + *again) / 2;
        }
        // Asked to move, the focuser moves unless it stands on the target
        // itself: a sample that rounds to it.
        const bool mayStay = pass > 0 || !settings.moveUnlessAtTarget || std::fabs(target - *position) < kMicDigit / 2;
        if (mayStay && std::fabs(target - *position) <= tolerance)
            return judged(finish(Outcome::Arrived, target, position, pass));
        if (pass >= settings.maxPasses)
            return judged(
                finish(Outcome::GaveUp, target, position, pass, "not within the tolerance after the last pass"));
        const Step step = nextStep(target, *position, settings, model);
        const Motion *motion = model.find(step.speed, step.direction);
        if (!motion)
            return finish(Outcome::Failed, target, position, pass, "the motion model lacks a speed");
        const Motion m = *motion;
        const bool reversal = reverses(lastDirection, step.direction);
        const std::optional<bool> knownReversal =
            lastDirection ? std::optional<bool>(*lastDirection != step.direction) : std::nullopt;
        const double travel = signOf(step.direction) * (step.aim - *position);
        const double delay = startDelayMs(m, reversal);
        const double ms = msFor(m, travel, reversal);

        MotorRun::Plan plan;
        plan.pulse = {step.direction, step.speed, ms,
                      ms + kAllowanceMs + kAllowanceOfDelay * delay + kAllowanceOfTravel * (ms - delay)};
        plan.startPosition = *position;
        plan.settleMs = 10.0 + 3.0 * m.coastMs;
        plan.retime = [m, travel, ms](const RunTrack &track) { return trimmedEnd(track, m, travel, ms); };
        const auto promised = [m, delay](double at) {
            return m.ratePerMs / 2 * std::max(0.0, at - (delay * (1 + kAllowanceOfDelay) + kAllowanceMs));
        };
        plan.promisedTravel = [promised](const RunTrack &, double at) { return promised(at); };

        ++pass;
        MotorRun::Outcome outcome = run_.run(plan);
        if (outcome.started)
            lastDirection = step.direction;
        if (outcome.cancelled)
            return finish(Outcome::Cancelled, target, outcome.rest ? outcome.rest : position, pass, "stopped");
        if (!outcome.started)
            return finish(Outcome::Failed, target, position, pass, "the adapter refused to start the motor");
        if (outcome.stalled)
            return finish(Outcome::Stalled, target, outcome.rest ? outcome.rest : position, pass,
                          "the focuser stopped moving");
        std::optional<double> rest = outcome.rest;
        for (int i = 1; i < kSampleTries && !rest; ++i)
            rest = sampler_.sample();
        if (!rest)
            return finish(Outcome::Failed, target, position, pass, "no valid micrometer reading");
        const bool moved = std::fabs(*rest - *position) >= kStillDigits * kMicDigit;
        // Kept going to its longest length with readings all the way and no
        // travel, or long enough for travel beyond doubt: not moving.
        const bool ranToLongest = outcome.pulse.lengthMs() >= plan.pulse.maxMs - 1
                                  && static_cast<int>(outcome.track.points().size()) >= MotorRun::kStallReadings;
        if (!moved && (ranToLongest || promised(outcome.pulse.lengthMs()) >= kStallCheckDigits * kMicDigit))
            return finish(Outcome::Stalled, target, rest, pass, "the focuser did not move");
        RunObservation seen = observe(outcome, plan.pulse, knownReversal, m.ratePerMs);
        // A run that ended before its travel began: the start takes longer
        // than the model says.
        if (!moved && !seen.onsetMs)
            seen.onsetMs = outcome.pulse.lengthMs() + kAllowanceMs / 4;
        qCDebug(lcFocuser).nospace() << "pass " << pass
                                     << (step.direction == Direction::Forward ? " forward" : " reverse") << " speed "
                                     << step.speed << " from " << *position << " aim " << step.aim << " planned " << ms
                                     << " ms, ran " << outcome.pulse.lengthMs() << " ms, readings "
                                     << outcome.track.points().size() << ", onset " << seen.onsetMs.value_or(-1)
                                     << " (model " << delay << "), rest " << *rest;
        refine(model, seen, kRefineWeight);
        position = rest;
        if (onPass)
            onPass(pass, position);
    }
}

} // namespace focuser
