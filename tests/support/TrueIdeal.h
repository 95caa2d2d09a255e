// The best time any controller could reach for a go-to on a focuser whose
// true physics it knows exactly: the fastest plan of runs that ends within
// half the micrometer's last digit of the target (so that the micrometer
// shows the target), its last run towards the approach side, with a reading
// before (where the focuser stands) and one after the run-down (that it got
// there). The physics is the simulated focuser's (simulator/ZelcorSim.h):
// a run of T ms at a speed travels nothing while T <= its start delay (dead
// time, plus the slack on a reversal), else rate * (T - delay) + rate *
// runDown / 2, the last part after the switch-off while the motor runs down
// over runDown ms. A run may follow the one before at once: the run-down of
// the one before goes on during the next one's dead time.
//
// Plain arithmetic on made-up or measured truths; TrueModel.h fills them
// from the simulated focuser.
#pragma once

#include "focuser/FocuserTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace trueideal {

// One speed as the focuser really moves at it, both ways.
struct SpeedTruth {
    int speed = 0;
    double forwardRate = 0; // units per ms
    double reverseRate = 0;
    double deadMs = 0;  // from switch-on to the first travel
    double slackMs = 0; // more of it when the run reverses the one before
};

struct FocuserTruth {
    std::vector<SpeedTruth> speeds; // the speeds that move the focuser
    double runDownMs = 0;           // from switch-off to rest
    double readMs = 0;              // one micrometer reading
};

// The ideal go-to: its time and how many runs it makes (one straight on, two
// where it must pass the target first).
struct IdealMove {
    double ms = std::numeric_limits<double>::infinity();
    int runs = 0;
};

// A run ends within this of its aim: the micrometer then shows the aim.
inline constexpr double kHalfDigit = focuser::kMicDigit / 2;

inline double rateOf(const SpeedTruth &s, focuser::Direction d)
{
    return d == focuser::Direction::Forward ? s.forwardRate : s.reverseRate;
}

// The shortest run of speed `s` that travels `travel` within `within`
// (units), or infinity when even its shortest run goes farther.
inline double runMs(const SpeedTruth &s, focuser::Direction d, double travel, bool reversal, double runDownMs,
                    double within)
{
    const double rate = rateOf(s, d);
    const double least = rate * runDownMs / 2; // a run stopped as its travel begins
    if (rate <= 0 || least > travel + within)
        return std::numeric_limits<double>::infinity();
    const double delay = s.deadMs + (reversal ? s.slackMs : 0.0);
    return delay + std::max(0.0, (travel - within) / rate - runDownMs / 2);
}

// From `start` to `target`, the last run in `approach`; `last` the direction
// of the run before, where it is known (not known, no slack is counted: the
// ideal stays a bound below every real move).
inline IdealMove idealMove(const FocuserTruth &truth, double start, double target, focuser::Direction approach,
                           std::optional<focuser::Direction> last)
{
    using focuser::Direction;
    const Direction away = approach == Direction::Forward ? Direction::Reverse : Direction::Forward;
    const double ahead = (approach == Direction::Forward ? 1.0 : -1.0) * (target - start);
    const double fixedMs = 2 * truth.readMs + truth.runDownMs;
    IdealMove best;
    if (std::fabs(ahead) <= kHalfDigit)
        return {2 * truth.readMs, 0}; // a reading says it is there
    const bool reversesIfStraight = last && *last != approach;
    const bool reversesIfAway = last && *last != away;
    for (const SpeedTruth &s : truth.speeds) {
        if (ahead > 0) {
            const double straight = runMs(s, approach, ahead, reversesIfStraight, truth.runDownMs, kHalfDigit);
            if (fixedMs + straight < best.ms)
                best = {fixedMs + straight, 1};
        }
        // Away past the target (or, when the target is too close ahead, away
        // from it), then back: the first run as short as the second allows.
        const double awayRate = rateOf(s, away);
        if (awayRate <= 0)
            continue;
        for (const SpeedTruth &back : truth.speeds) {
            const double backLeast = rateOf(back, approach) * truth.runDownMs / 2;
            const double travel = std::max({awayRate * truth.runDownMs / 2, backLeast - kHalfDigit - ahead, -ahead});
            const double first = runMs(s, away, travel, reversesIfAway, truth.runDownMs, 0.0);
            const double second = runMs(back, approach, ahead + travel, true, truth.runDownMs, kHalfDigit);
            if (fixedMs + first + second < best.ms)
                best = {fixedMs + first + second, 2};
        }
    }
    return best;
}

} // namespace trueideal
