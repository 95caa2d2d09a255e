// The positioner's planning, apart from its driving: from where the move
// stands (the last sample at rest, the runs made so far) and the motion
// model, whether the move has arrived and else the run to make next; from
// the readings of a run under way, where it should end; from its rest,
// whether it moved at all. Plain arithmetic on the model: no adapter, no
// clock and no thread, so that every case can be worked out by hand.
#pragma once

#include "focuser/FocuserTypes.h"
#include "focuser/internal/RunTrack.h"

#include <optional>

namespace focuser {

// A fast run is planned only for at least this many digits of travel:
// shorter ones end before their readings can trim them.
inline constexpr double kFastLeastDigits = 30.0;

// Extra run time the trimming may add beyond the plan: a fixed part, a share
// of the dead time (a late start) and a share of the travel (a slow rate).
inline constexpr double kAllowanceMs = 20.0;
inline constexpr double kAllowanceOfDelay = 0.25;
inline constexpr double kAllowanceOfTravel = 0.05;

// A run that the model says travels this many digits but shows less than
// kStillDigits at rest has stalled.
inline constexpr double kStallCheckDigits = 20.0;
inline constexpr double kStillDigits = 2.0;

// Where a move stands before its next pass.
struct MoveState {
    double target = 0;
    double position = 0;  // the last sample at rest
    double tolerance = 0; // as the samples resolve it (see Positioner)
    int pass = 0;         // runs made so far
    std::optional<Direction> lastDirection;
};

// One run to make, as the model plans it.
struct PlannedRun {
    Direction direction = Direction::Forward;
    int speed = 0;
    double aim = 0;    // where it should come to rest
    Motion motion;     // the model's entry for this speed and direction
    double travel = 0; // towards the aim, in units (negative: away from it)
    // Planned with the slack taken up: the run reverses the one before, or
    // that one is not known.
    bool reversal = false;
    // Whether it reverses the run before, where that run is known.
    std::optional<bool> knownReversal;
    double delayMs = 0;   // from switch-on to the first travel, as modelled
    double ms = 0;        // the planned length
    double longestMs = 0; // the trimming keeps it going no longer than this
    double settleMs = 0;  // the pause before its sample at rest
};

enum class Verdict {
    Run,         // make `run` next
    Arrived,     // within the tolerance
    OutOfPasses, // not within it, and no pass left
    LacksSpeed,  // the model has no entry for the run the move needs
};

struct NextMove {
    Verdict verdict = Verdict::Run;
    PlannedRun run; // for Verdict::Run only
};

// Arrived when within the tolerance (on the first pass, where the settings
// ask it, only when the sample rounds to the target itself); else the run
// to make, unless the passes are used up or the model lacks its speed.
NextMove planNextMove(const MoveState &state, const PositionerSettings &settings, const MotionModel &model);

// The pause after a run before its sample at rest, from the model's coast.
double settleMs(const Motion &m);

// The end of `run` (ms after its on command) from the readings so far: from
// the onset and rate they show, so that the run-down ends on the aim. While
// readings come in and show no travel yet, the start is late and the run is
// kept going until they do. Nothing before the first reading: the plan
// stands.
std::optional<double> trimmedEnd(const PlannedRun &run, const RunTrack &track);

// The least travel the run promises by `atMs` after its on command, allowing
// for a late start and a slow rate (its stall watch).
double promisedTravel(const PlannedRun &run, double atMs);

// Whether the focuser came to rest away from `from`: by kStillDigits or
// more.
bool movedAtRest(double from, double rest);

// Whether a run that ran `ranMs` with `readings` readings on the way and
// came to rest at `rest`, from `from`, did not move the focuser: it kept
// going to its longest length with readings all the way and no travel, or
// ran long enough for travel beyond doubt.
bool notMoving(const PlannedRun &run, double from, double rest, double ranMs, int readings);

} // namespace focuser
