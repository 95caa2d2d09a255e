/*
 * For each speed, reads a starting position and then runs the motor six times in a fixed order
 * through MotorRun, tracking the position at rest after each run. Each run is sorted by its
 * direction into lists of rates, coasts and onsets, and its onset goes to the same-direction list
 * or the reversal list by comparing it with the run before. Per-direction means become a Motion
 * (dead time from same-direction onsets, slack from reversal onsets less that), and one SpeedModel
 * per speed makes the model. Any failed run ends the whole calibration with a reason in `why`, and
 * lastDirection carries over between runs and speeds.
 */
#include "focuser/Calibrator.h"

#include "focuser/MicReading.h"
#include "focuser/MotorRun.h"

#include <array>

namespace focuser {
namespace {
// Settling before the sample at rest, while the run-down is not known yet.
constexpr double kSettleMs = 40.0;

// From the second run on, this order gives each direction at least one same-direction onset and
// one reversal onset (forward: runs 2 and 5, reverse: runs 4 and 3, 6), whatever ran before the
// first.
constexpr std::array<Direction, 6> kSequence = {Direction::Forward, Direction::Forward, Direction::Reverse,
                                                Direction::Reverse, Direction::Forward, Direction::Reverse};

// Zero for an empty list, so a direction that never showed a coast gets a coast of 0.
double meanOf(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

std::string speedText(int speed)
{
    return std::to_string(speed);
}

// What the runs of one direction say about it.
struct Gathered {
    std::vector<double> rates, coasts, sameDirectionOnsets, reversalOnsets;

    // Coasts are not required; only rates and both kinds of onset must be present.
    bool complete() const { return !rates.empty() && !sameDirectionOnsets.empty() && !reversalOnsets.empty(); }

    Motion motion() const
    {
        Motion m;
        m.ratePerMs = meanOf(rates);
        // Coast and slack are clamped at zero: dead 40 ms with reversal onsets of 55 ms gives
        // slack 15, but reversal onsets of 30 ms would give 0 rather than -10.
        m.coastMs = std::max(meanOf(coasts), 0.0);
        m.deadMs = meanOf(sameDirectionOnsets);
        m.slackMs = std::max(meanOf(reversalOnsets) - m.deadMs, 0.0);
        return m;
    }
};
} // namespace

std::optional<MotionModel> Calibrator::calibrate(const std::vector<int> &speeds,
                                                 std::optional<Direction> &lastDirection, std::string &why)
{
    MotionModel model;
    // Run numbers passed to onRun count from 1 across all speeds of one calibration.
    runs_ = 0;
    for (int speed : speeds) {
        const std::optional<SpeedModel> measured = calibrateSpeed(speed, lastDirection, why);
        // No partial model: the first speed that fails ends the calibration, with `why` already
        // set.
        if (!measured)
            return std::nullopt;
        model.speeds.push_back(*measured);
    }
    return model;
}

std::optional<SpeedModel> Calibrator::calibrateSpeed(int speed, std::optional<Direction> &lastDirection,
                                                     std::string &why)
{
    std::optional<double> start = sampler_.sample();
    if (!start) {
        why = "no valid micrometer reading";
        return std::nullopt;
    }
    double position = *start;
    Gathered forward, reverse;
    for (Direction direction : kSequence) {
        const std::optional<RunObservation> seen = measureRun(direction, speed, position, lastDirection, why);
        if (!seen)
            return std::nullopt;
        Gathered &g = direction == Direction::Forward ? forward : reverse;
        // Safe to dereference, as measureRun rejects a run without a rate or onset.
        g.rates.push_back(*seen->ratePerMs);
        if (seen->coastMs)
            g.coasts.push_back(*seen->coastMs);
        // The first run's predecessor may be unknown; it then adds only its
        // rate and coast.
        if (seen->reversal)
            (*seen->reversal ? g.reversalOnsets : g.sameDirectionOnsets).push_back(*seen->onsetMs);
        // Updated after each gathered run, so the next run's reversal flag compares against it.
        lastDirection = direction;
    }
    if (!forward.complete() || !reverse.complete()) {
        why = "too few runs measured at speed " + speedText(speed);
        return std::nullopt;
    }
    return SpeedModel{speed, forward.motion(), reverse.motion()};
}

std::optional<RunObservation> Calibrator::measureRun(Direction direction, int speed, double &position,
                                                     std::optional<Direction> lastDirection, std::string &why)
{
    MotorRun::Plan plan;
    // The pulse asks for up to kLongestRunMs; retime and promisedTravel shorten it.
    plan.pulse = {direction, speed, kLongestRunMs, kLongestRunMs};
    plan.startPosition = position;
    plan.settleMs = kSettleMs;
    // Once the travel shows, the run lasts kMeasureMs more; travel the
    // wrong way ends it at once.
    plan.retime = [](const RunTrack &track) -> std::optional<double> {
        for (const TrackPoint &p : track.points()) {
            const double travel = track.travelOf(p.position);
            // The first point past the threshold in either direction decides; no such point keeps
            // the planned length.
            if (travel <= -RunTrack::kMovingDigits * kMicDigit)
                return p.ms;
            if (travel >= RunTrack::kMovingDigits * kMicDigit)
                return p.ms + kMeasureMs;
        }
        return std::nullopt;
    };
    // A run that stops advancing (an end stop, a jammed drive) is cut.
    plan.promisedTravel = [](const RunTrack &track, double ms) {
        const std::optional<RunTrack::Fit> fit = track.fit(ms, 0);
        // Half the travel the fitted rate predicts since onset: rate 0.01 per ms, onset 100 ms, at
        // 500 ms promises 2. With no fit yet, nothing is promised.
        return fit ? fit->ratePerMs * (ms - fit->onsetMs) / 2 : 0.0;
    };
    const MotorRun::Outcome outcome = run_.run(plan);
    ++runs_;
    // Reported before any check, so cancelled and failed runs are counted too, possibly with no
    // rest position.
    if (onRun)
        onRun(runs_, outcome.rest);
    // Checked first, so a stop reads as "cancelled" rather than as a missing reading.
    if (outcome.cancelled) {
        why = "cancelled";
        return std::nullopt;
    }
    if (!outcome.started || !outcome.rest) {
        why = outcome.started ? "no valid micrometer reading after a run" : "the adapter refused to start the motor";
        return std::nullopt;
    }
    // Signed so that positive is the commanded direction: forward from 5.0 to 5.3 gives 0.3,
    // reverse over the same span gives -0.3.
    const double travel = (direction == Direction::Forward ? 1 : -1) * (*outcome.rest - position);
    position = *outcome.rest;
    if (travel < -RunTrack::kMovingDigits * kMicDigit) {
        why = "the forward command moves the reading down";
        return std::nullopt;
    }
    if (outcome.stalled) {
        why = "the focuser stopped moving at speed " + speedText(speed) + " (an end stop?)";
        return std::nullopt;
    }
    // Unknown when no run came before, so that run adds no onset.
    const std::optional<bool> reversal =
        lastDirection ? std::optional<bool>(*lastDirection != direction) : std::nullopt;
    RunObservation seen = observe(outcome, plan.pulse, reversal, 0);
    if (!seen.onsetMs || !seen.ratePerMs) {
        why = "the focuser did not move at speed " + speedText(speed);
        return std::nullopt;
    }
    return seen;
}

} // namespace focuser
