#include "focuser/internal/Calibrator.h"

#include "focuser/internal/Directions.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/MotorRun.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace focuser {
namespace {
// Settling before the sample at rest, while the run-down is not known yet.
constexpr double kSettleMs = 40.0;

// Travel the wrong way at rest beyond this many digits: the wiring is
// reversed.
constexpr double kWrongWayDigits = 10.0;

constexpr std::array<Direction, 6> kSequence = {Direction::Forward, Direction::Forward, Direction::Reverse,
                                                Direction::Reverse, Direction::Forward, Direction::Reverse};

double meanOf(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The middle of the travels of points i - 2 .. i.
double middleTravel(const RunTrack &track, std::size_t i)
{
    std::array<double, 3> travel;
    for (std::size_t k = 0; k < 3; ++k)
        travel[k] = track.travelOf(track.points()[i - k].position);
    std::sort(travel.begin(), travel.end());
    return travel[1];
}

std::string speedText(int speed)
{
    return std::to_string(speed);
}

// What the runs of one direction say about it.
struct Gathered {
    std::vector<double> rates, coasts, sameDirectionOnsets, reversalOnsets;

    bool complete() const { return !rates.empty() && !sameDirectionOnsets.empty() && !reversalOnsets.empty(); }

    Motion motion() const
    {
        Motion m;
        m.ratePerMs = meanOf(rates);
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
    runs_ = 0;
    start_.reset();
    for (int speed : speeds) {
        const std::optional<SpeedModel> measured = calibrateSpeed(speed, lastDirection, why);
        if (!measured) {
            if (start_ && !cancelled_ && !speeds.empty())
                returnTo(*start_, speeds.front(), lastDirection);
            return std::nullopt;
        }
        model.speeds.push_back(*measured);
    }
    return model;
}

Direction Calibrator::awayFromNearerEnd(double position) const
{
    const double above = travel_.max - position;
    const double below = position - travel_.min;
    return above < kRoomNeeded && above < below ? Direction::Reverse : Direction::Forward;
}

bool Calibrator::closeBehind(double position, Direction away) const
{
    const double behind = away == Direction::Forward ? position - travel_.min : travel_.max - position;
    return behind < kRoomNeeded;
}

std::optional<SpeedModel> Calibrator::calibrateSpeed(int speed, std::optional<Direction> &lastDirection,
                                                     std::string &why)
{
    const std::optional<double> start = sampler_.sample();
    if (!start) {
        why = "no valid micrometer reading";
        return std::nullopt;
    }
    if (!start_)
        start_ = start;
    double position = *start;
    Direction away = awayFromNearerEnd(position);
    bool clearFirst = closeBehind(position, away);
    for (bool turned = false;; turned = true) {
        std::vector<Direction> sequence;
        if (clearFirst)
            sequence.push_back(away);
        for (Direction d : kSequence)
            sequence.push_back(d == Direction::Forward ? away : opposite(away));
        bool blocked = false;
        const std::optional<SpeedModel> measured =
            measureSequence(sequence, speed, position, lastDirection, blocked, why);
        // Blocked: an end stop the limits did not tell of. The runs start
        // again the other way, with the stop right behind.
        if (measured || !blocked || turned || cancelled_)
            return measured;
        away = opposite(away);
        clearFirst = true;
    }
}

std::optional<SpeedModel> Calibrator::measureSequence(const std::vector<Direction> &sequence, int speed,
                                                      double &position, std::optional<Direction> &lastDirection,
                                                      bool &blocked, std::string &why)
{
    Gathered forward, reverse;
    for (Direction direction : sequence) {
        const std::optional<RunObservation> seen = measureRun(direction, speed, position, lastDirection, blocked, why);
        if (!seen) {
            // The motor ran that way, whatever the run showed.
            if (blocked)
                lastDirection = direction;
            return std::nullopt;
        }
        Gathered &g = direction == Direction::Forward ? forward : reverse;
        g.rates.push_back(*seen->ratePerMs);
        if (seen->coastMs)
            g.coasts.push_back(*seen->coastMs);
        // The first run's predecessor may be unknown; it then adds only its
        // rate and coast.
        if (seen->reversal)
            (*seen->reversal ? g.reversalOnsets : g.sameDirectionOnsets).push_back(*seen->onsetMs);
        lastDirection = direction;
    }
    if (!forward.complete() || !reverse.complete()) {
        why = "too few runs measured at speed " + speedText(speed);
        return std::nullopt;
    }
    return SpeedModel{speed, forward.motion(), reverse.motion()};
}

std::optional<RunObservation> Calibrator::measureRun(Direction direction, int speed, double &position,
                                                     std::optional<Direction> lastDirection, bool &blocked,
                                                     std::string &why)
{
    MotorRun::Plan plan;
    plan.pulse = {direction, speed, kLongestRunMs, kLongestRunMs};
    plan.startPosition = position;
    plan.settleMs = kSettleMs;
    // Once the travel shows, the run lasts kMeasureMs more; travel the
    // wrong way ends it at once (judged on the middle of three readings, so
    // that one noisy reading does not).
    plan.retime = [](const RunTrack &track) -> std::optional<double> {
        const std::vector<TrackPoint> &points = track.points();
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (track.travelOf(points[i].position) >= track.movingTravel())
                return points[i].ms + kMeasureMs;
            if (i >= 2 && middleTravel(track, i) <= -track.movingTravel())
                return points[i].ms;
        }
        return std::nullopt;
    };
    // A run that stops advancing (an end stop, a jammed drive) is cut.
    plan.promisedTravel = [](const RunTrack &track, double ms) {
        const std::optional<RunTrack::Fit> fit = track.fit(ms, 0);
        return fit ? fit->ratePerMs * (ms - fit->onsetMs) / 2 : 0.0;
    };
    const MotorRun::Outcome outcome = run_.run(plan);
    ++runs_;
    if (onRun)
        onRun(runs_, outcome.rest);
    if (outcome.cancelled) {
        why = "cancelled";
        return std::nullopt;
    }
    if (!outcome.started || !outcome.rest) {
        why = outcome.started ? "no valid micrometer reading after a run" : "the adapter refused to start the motor";
        return std::nullopt;
    }
    const double travel = signOf(direction) * (*outcome.rest - position);
    position = *outcome.rest;
    // Beyond what the noise of two samples could make of a run that did not
    // move: a wiring that runs backwards travels as far as any run.
    if (travel < -std::max(outcome.track.movingTravel(), kWrongWayDigits * kMicDigit)) {
        why = "the forward command moves the reading down";
        return std::nullopt;
    }
    if (outcome.stalled) {
        blocked = true;
        why = "the focuser stopped moving at speed " + speedText(speed) + " (an end stop?)";
        return std::nullopt;
    }
    const std::optional<bool> reversal =
        lastDirection ? std::optional<bool>(*lastDirection != direction) : std::nullopt;
    RunObservation seen = observe(outcome, plan.pulse, reversal, 0);
    if (!seen.onsetMs || !seen.ratePerMs) {
        blocked = true;
        why = "the focuser did not move at speed " + speedText(speed);
        return std::nullopt;
    }
    return seen;
}

// One run towards the start, ended by the readings once they show the way
// covered; the rate it shows is all the model it needs.
void Calibrator::returnTo(double start, int speed, std::optional<Direction> &lastDirection)
{
    const std::optional<double> position = sampler_.sample();
    if (!position || std::fabs(start - *position) < kReturnLeast)
        return;
    const Direction direction = start > *position ? Direction::Forward : Direction::Reverse;
    const double way = std::fabs(start - *position);
    MotorRun::Plan plan;
    plan.pulse = {direction, speed, kLongestRunMs, kLongestRunMs};
    plan.startPosition = *position;
    plan.settleMs = kSettleMs;
    plan.retime = [way](const RunTrack &track) -> std::optional<double> {
        if (track.points().empty())
            return std::nullopt;
        const TrackPoint &last = track.points().back();
        if (track.travelOf(last.position) >= way)
            return last.ms;
        const std::optional<RunTrack::Fit> fit = track.fit(last.ms, 0);
        if (fit && fit->rateFitted)
            return fit->onsetMs + way / fit->ratePerMs;
        return std::nullopt;
    };
    plan.promisedTravel = [](const RunTrack &track, double ms) {
        const std::optional<RunTrack::Fit> fit = track.fit(ms, 0);
        return fit ? fit->ratePerMs * (ms - fit->onsetMs) / 2 : 0.0;
    };
    const MotorRun::Outcome outcome = run_.run(plan);
    if (outcome.started)
        lastDirection = direction;
    ++runs_;
    if (onRun)
        onRun(runs_, outcome.rest);
}

} // namespace focuser
