// The focuser core's shared types: directions, the LED and PWM codes, the
// motion model, the positioner's settings, and what an operation reports
// (result, progress, status, callbacks). The facade (focuser/Focuser.h) and
// the programs on it use them; like the facade, this header names no Qt type.
//
// Positions are in the micrometer's units (its text shows four decimals, so
// its last digit is 0.0001); times in milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace focuser {

// The last digit of the micrometer, in its units.
inline constexpr double kMicDigit = 0.0001;

// The motor's full speed, the top of the adapter's 0..255 range.
inline constexpr int kFullSpeed = 255;

// The last off of a run, which must not be lost to one failed call, is sent
// again this many times, a few ms apart, while the adapter refuses it.
inline constexpr int kLastOffRetries = 3;

enum class Direction {
    Forward, // Zelcor_FocuserForward: the reading goes up
    Reverse, // Zelcor_FocuserReverse: the reading goes down
};

// Told each motor start (its direction) and stop (nothing), whoever
// commanded it, with the speed last sent to the adapter (-1: none yet).
// It runs under the adapter's lock on whichever thread sent the command, so
// it must only take note, e.g. post the news on.
using MotorChanged = std::function<void(std::optional<Direction> running, int speed)>;

// The side from which the positioner makes its final approach: from Below
// means the last pulses run Forward (reading rising towards the target).
enum class Side { Below, Above };

enum class Led { Off, Green, Red };

// The motor's PWM frequency, as the adapter codes it.
enum class PwmFrequency { Times1 = 1, Times4 = 2, Times16 = 3 };

enum class Operation { None, TimedMove, MoveTo, Calibration };

enum class Outcome {
    None,      // nothing has finished yet
    Done,      // a timed move or a calibration ran to its end
    Arrived,   // move to: within the tolerance of the target
    Stalled,   // no travel where travel was due; the motor was switched off
    Cancelled, // stop() or close() ended it
    GaveUp,    // move to: no arrival within the pass limit
    Refused,   // not started: see Result::message (limits, busy, closed...)
    Failed,    // the adapter failed a command or no valid reading came
};

// One speed in one direction, as the calibration measured it and the moves
// since then refined it. A run of t ms from rest travels
//     0                                       when t <= deadMs (+ slackMs)
//     ratePerMs * (t - deadMs [- slackMs] + coastMs)   otherwise,
// with slackMs only when the run reverses the direction of the run before.
struct Motion {
    double ratePerMs = 0; // travel per ms while the motor runs
    double deadMs = 0;    // from switch-on to the first travel
    double slackMs = 0;   // extra dead time when the run reverses direction
    double coastMs = 0;   // run-down after switch-off, as ms of travel at the rate
};

struct SpeedModel {
    int speed = 0; // 0..kFullSpeed
    Motion forward;
    Motion reverse;
};

struct MotionModel {
    std::vector<SpeedModel> speeds; // empty: not calibrated

    bool valid() const { return !speeds.empty(); }
    // The entry of exactly this speed, or nullptr.
    const Motion *find(int speed, Direction direction) const;
};

struct PositionerSettings {
    double tolerance = 0.0001; // arrived when |target - position| <= tolerance
    Side approachFrom = Side::Below;
    double minPosition = 0.0; // targets outside [min, max] are refused
    double maxPosition = 12.7;
    int maxPasses = 12; // pulses after which a move to gives up
    // A target that must be approached from the other side is first passed
    // by this much (40 digits), so that the last runs take up the slack.
    double backOff = 0.004;
    // The long runs go at fastSpeed, the last short ones at fineSpeed; the
    // calibration measures both.
    int fastSpeed = kFullSpeed;
    int fineSpeed = 100;
    // Calibrate first when no model is present; otherwise such a move is
    // refused.
    bool calibrateIfNeeded = true;
    // The servers' rule: a move leaves at once only when its first sample,
    // to the micrometer's digit, is the target itself; one within the
    // tolerance but not on it (a one-step move) is still made. Off, a
    // target within the tolerance counts as reached at once (the window's
    // go-to).
    bool moveUnlessAtTarget = false;
};

// A finished operation (or a refused start).
struct Result {
    Operation operation = Operation::None;
    Outcome outcome = Outcome::None;
    std::optional<double> position; // the last validated position, if any
    std::optional<double> target;   // move to only
    double distance = 0;            // move to: target - position, signed
    int passes = 0;                 // move to: pulses sent
    // Move to: the tolerance the arrival was judged by. Wider than the
    // settings' when the micrometer's readings scatter too much to resolve
    // those; the message then says so.
    double tolerance = 0;
    double elapsedMs = 0; // from the start of the operation
    std::string message;  // why, for anything but Done/Arrived;
                          // for Arrived, a widened tolerance
};

// Reported while an operation runs, after every pulse of a move to and every
// stage of a calibration.
struct Progress {
    Operation operation = Operation::None;
    int pass = 0;
    std::optional<double> position;
    std::optional<double> target;
};

// A snapshot, consistent in itself.
struct Status {
    bool open = false;
    bool busy = false;                     // an operation runs
    Operation operation = Operation::None; // which one
    bool motorOn = false;                  // the last motor command started it
    // The adapter refused to switch the motor off; the watchdog keeps
    // sending the command until it answers, and no motor start is accepted.
    bool motorOffRefused = false;
    std::optional<double> position; // the latest validated position
    // The last reading taken while the motor ran in the operation under way
    // (a single reading, for showing the position on the way).
    std::optional<double> runReading;
    std::optional<double> target;    // of the move to under way
    int pass = 0;                    // of the move to under way
    bool calibrated = false;         // a motion model is present
    Result last;                     // of the last finished operation
    std::uint64_t finishedCount = 0; // grows by one with every result
    // The micrometer's text as the last requestReading() found it (nothing
    // when that call failed), and how many such readings were taken.
    std::optional<std::string> rawText;
    std::uint64_t readingCount = 0;
    // The target of the last move to that arrived, for as long as every
    // validated position since has stayed within the tolerance it arrived
    // by; see settledPosition().
    std::optional<double> settledTarget;
    double settledTolerance = 0;
};

// Where the focuser is, as the INDI driver and the Alpaca server report it:
// while an operation runs, the reading on the way; at rest, the target of the
// last move that arrived while the readings stay within its tolerance (so a
// client that waits for the position to equal its target sees it, a noisy
// digit notwithstanding), else the latest validated position. The raw
// reading stays in `position` and `rawText`.
std::optional<double> settledPosition(const Status &status);

struct Callbacks {
    // Both run on the core's operation thread. They may call any member but
    // close() and must return soon: the next pulse waits for them.
    std::function<void(const Progress &)> progress;
    std::function<void(const Result &)> finished;
    // After each reading that requestReading() asked for.
    std::function<void()> reading;
    // Each motor start and stop (see MotorChanged), on any thread.
    MotorChanged motor;
};

} // namespace focuser
