#include "focuser/internal/Positioner.h"

#include "focuser/internal/FocuserLog.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/MotorRun.h"
#include "focuser/internal/MovePlanning.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace focuser {
namespace {
// Resting samples tried after a run before the move fails.
constexpr int kSampleTries = 3;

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

// The tolerance a move is judged by, and the sentence that says why where it
// is wider than the settings'.
struct Tolerance {
    double units = 0;
    std::string note;
};

// The settings' tolerance, or wider when the samples cannot resolve it.
Tolerance usedTolerance(const PositionerSettings &settings, const PositionSampler &sampler)
{
    const double resolvable = std::ceil(sampler.noiseDigits() / kScatterPerDigit) * kMicDigit;
    if (resolvable <= settings.tolerance + 1e-9)
        return {settings.tolerance, {}};
    return {resolvable, "the tolerance was widened to " + digitsText(resolvable / kMicDigit, 0)
                            + " digits: the micrometer's readings scatter by " + digitsText(sampler.noiseDigits(), 1)
                            + " digits (standard deviation)"};
}

// Just outside the tolerance, a noisy micrometer may be wrong: a second
// sample halves the doubt before another pass is made.
double judgedPosition(double target, double position, double tolerance, PositionSampler &sampler)
{
    const double doubt = std::max(1.0, kDoubtErrors * sampler.sampleErrorDigits()) * kMicDigit;
    const double off = std::fabs(target - position);
    if (off > tolerance && off <= tolerance + doubt) {
        if (const std::optional<double> again = sampler.sample())
            return (position + *again) / 2;
    }
    return position;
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

// An end judged by the tolerance: the result states it, and why it is wider
// where it is.
Result judged(Result r, const Tolerance &tolerance)
{
    r.tolerance = tolerance.units;
    if (!tolerance.note.empty())
        r.message = r.message.empty() ? tolerance.note : r.message + "; " + tolerance.note;
    return r;
}

// The result of a move that makes no further run.
Result endWithoutRun(Verdict verdict, const MoveState &state, const Tolerance &tolerance)
{
    switch (verdict) {
    case Verdict::Arrived:
        return judged(finish(Outcome::Arrived, state.target, state.position, state.pass), tolerance);
    case Verdict::OutOfPasses:
        return judged(finish(Outcome::GaveUp, state.target, state.position, state.pass,
                             "not within the tolerance after the last pass"),
                      tolerance);
    case Verdict::LacksSpeed:
    case Verdict::Run:
        break;
    }
    return finish(Outcome::Failed, state.target, state.position, state.pass, "the motion model lacks a speed");
}

PulseRequest pulseOf(const PlannedRun &run)
{
    return {run.direction, run.speed, run.ms, run.longestMs};
}

MotorRun::Plan motorPlan(const PlannedRun &run, double from)
{
    MotorRun::Plan plan;
    plan.pulse = pulseOf(run);
    plan.startPosition = from;
    plan.settleMs = run.settleMs;
    plan.retime = [run](const RunTrack &track) { return trimmedEnd(run, track); };
    plan.promisedTravel = [run](const RunTrack &, double at) { return promisedTravel(run, at); };
    return plan;
}

// How a run ended for the move: the result where the move ends with it,
// else the position at rest.
struct RunEnd {
    std::optional<Result> result;
    double rest = 0;
};

RunEnd classifyEnd(const MotorRun::Outcome &outcome, const PlannedRun &run, const MoveState &state, int pass,
                   PositionSampler &sampler)
{
    const double target = state.target;
    const std::optional<double> from = state.position;
    if (outcome.cancelled)
        return {finish(Outcome::Cancelled, target, outcome.rest ? outcome.rest : from, pass, "stopped")};
    if (!outcome.started)
        return {finish(Outcome::Failed, target, from, pass, "the adapter refused to start the motor")};
    if (outcome.stalled)
        return {
            finish(Outcome::Stalled, target, outcome.rest ? outcome.rest : from, pass, "the focuser stopped moving")};
    std::optional<double> rest = outcome.rest;
    for (int i = 1; i < kSampleTries && !rest; ++i)
        rest = sampler.sample();
    if (!rest)
        return {finish(Outcome::Failed, target, from, pass, "no valid micrometer reading")};
    const int readings = static_cast<int>(outcome.track.points().size());
    if (notMoving(run, state.position, *rest, outcome.pulse.lengthMs(), readings))
        return {finish(Outcome::Stalled, target, rest, pass, "the focuser did not move")};
    return {std::nullopt, *rest};
}

// Moves the model towards what the run showed.
void learnFrom(MotionModel &model, const MotorRun::Outcome &outcome, const PlannedRun &run, double from, double rest,
               int pass)
{
    RunObservation seen = observe(outcome, pulseOf(run), run.knownReversal, run.motion.ratePerMs);
    // A run that ended before its travel began: the start takes longer
    // than the model says.
    if (!movedAtRest(from, rest) && !seen.onsetMs)
        seen.onsetMs = outcome.pulse.lengthMs() + kAllowanceMs / 4;
    qCDebug(lcFocuser).nospace() << "pass " << pass << (run.direction == Direction::Forward ? " forward" : " reverse")
                                 << " speed " << run.speed << " from " << from << " aim " << run.aim << " planned "
                                 << run.ms << " ms, ran " << outcome.pulse.lengthMs() << " ms, readings "
                                 << outcome.track.points().size() << ", onset " << seen.onsetMs.value_or(-1)
                                 << " (model " << run.delayMs << "), rest " << rest;
    refine(model, seen, Positioner::kRefineWeight);
}
} // namespace

Result Positioner::moveTo(double target, const PositionerSettings &settings, MotionModel &model,
                          std::optional<Direction> &lastDirection)
{
    std::optional<double> position = sampler_.sample();
    if (!position)
        return finish(Outcome::Failed, target, position, 0, "no valid micrometer reading");
    for (int pass = 0;;) {
        // The noise the sampler has learned so far, the first sample's
        // included.
        const Tolerance tolerance = usedTolerance(settings, sampler_);
        MoveState state;
        state.target = target;
        state.position = judgedPosition(target, *position, tolerance.units, sampler_);
        state.tolerance = tolerance.units;
        state.pass = pass;
        state.lastDirection = lastDirection;
        const NextMove next = planNextMove(state, settings, model);
        if (next.verdict != Verdict::Run)
            return endWithoutRun(next.verdict, state, tolerance);

        ++pass;
        const MotorRun::Outcome outcome = run_.run(motorPlan(next.run, state.position));
        if (outcome.started)
            lastDirection = next.run.direction;
        const RunEnd end = classifyEnd(outcome, next.run, state, pass, sampler_);
        if (end.result)
            return *end.result;
        learnFrom(model, outcome, next.run, state.position, end.rest, pass);
        position = end.rest;
        if (onPass)
            onPass(pass, position);
    }
}

} // namespace focuser
