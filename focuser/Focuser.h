// The focuser core's one public face: the adapter opened and closed, the
// micrometer read and validated, exact timed moves, a calibrated motion model
// and a positioner that drives the focuser to an absolute position.
//
// The types it takes and gives are in focuser/FocuserTypes.h.
//
// No event loop is needed in the caller's thread, and this header names no Qt
// type, so a program with an event loop of its own (a network driver, the
// benchmark) can use it as it is.
//
// Threads. The core runs three threads of its own while the adapter is open:
//   - the operation thread runs one operation at a time (timed move, move to
//     a position, calibration), takes the readings and calls the callbacks;
//   - the timing thread switches the motor on, sleeps to the pulse's absolute
//     deadline on the monotonic clock and switches it off itself;
//   - the watchdog switches the motor off should it run past the length a
//     pulse asked for plus a few milliseconds, whatever else happens.
// Every adapter command goes through one lock and every micrometer reading
// through another, so that a stop never waits for a reading: the adapter
// library is taken to allow one reading and one command at the same time.
//
// Calling rules. Every member may be called from any thread. The start...
// calls never block: they hand the operation to the operation thread and
// return whether it was accepted. stop() switches the motor off at once, from
// the calling thread, and cancels what runs. open() and close() block for as
// long as opening or closing the adapter takes; readPosition() and
// readRawText() for a few adapter calls. Results are read by polling status()
// or through the callbacks.
//
// Directions. Forward is the adapter's forward command (Zelcor_FocuserForward)
// and moves the micrometer reading UP; Reverse moves it down. The simulated
// focuser works so, and the calibration checks it: it fails, with a message,
// on a focuser whose forward command moves the reading down.
//
// Safety. Every way out of a run switches the motor off: the pulse's end, the
// watchdog, stop(), a failed command, close() and the destructor (which closes
// the adapter: motor off, LED red, close). The core installs no signal
// handlers: a program that ends on a signal calls close() (or destroys the
// core) on its way out; should it hang instead, the watchdog still ends the
// run under way.
//
// Positions are in the micrometer's units (its text shows four decimals, so
// its last digit is 0.0001); times in milliseconds.
#pragma once

#include "focuser/FocuserTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace focuser {

struct ClosedLoopParts;
struct CoreParts;

class Focuser {
public:
    // Longest timed move, ms.
    static constexpr int kMaxMoveMs = 60000;
    // A timed move whose motor ran longer than asked by more than this has
    // failed (a blocking adapter call held the off command).
    static constexpr double kLatePulseMs = 5.0;

    Focuser();
    // Closes the adapter (motor off, LED red) if it is open.
    ~Focuser();
    Focuser(const Focuser &) = delete;
    Focuser &operator=(const Focuser &) = delete;

    // Takes the adapter's lock (focuser/AdapterLock.h), loads the adapter
    // library from this absolute path, opens and resets the adapter, switches
    // the motor off and starts the core's threads (an open core is closed
    // first). False, with lastError(), when the path is not absolute, another
    // program holds the adapter ("the adapter is in use by ..., process N"),
    // the library cannot be loaded or the adapter does not answer.
    // (adapter/LibraryLocation.h finds the installed library's path.)
    bool open(const std::string &libraryPath);
    // Cancels what runs, switches the motor off, sets the LED red, closes the
    // adapter, ends the threads and releases the lock; true when closed or
    // not open. While the adapter refuses to switch the motor off, false,
    // and nothing else is done: the adapter stays open, the core goes on
    // sending the off command until it answers and starts nothing meanwhile
    // (status().motorOffRefused); close again later. The destructor closes
    // whatever the adapter answers.
    bool close();
    bool isOpen() const;
    std::string lastError() const;

    // A validated position: several readings combined, "XXXXXXX" and text
    // that is not a four-decimal number with a point rejected, so one noisy
    // or dropped reading cannot mislead. Nothing when no trustworthy sample
    // could be had.
    std::optional<double> readPosition();
    // One raw micrometer text as the adapter gives it, e.g. "5.1234" or
    // "XXXXXXX"; nothing when the call failed.
    std::optional<std::string> readRawText();

    // Asks for one reading on the operation thread while no operation runs
    // (so that no reading ever holds a pulse's end, and the caller never
    // waits on the adapter): the raw text and a validated position, then
    // published in status() and through the reading callback. Requests made
    // while an operation runs are served after it; several pending requests
    // make one reading. False when closed.
    bool requestReading();

    // Runs the motor for `ms` (1..kMaxMoveMs) at `speed` (0..255), timed by
    // the timing thread. False (and a Refused result) when closed, busy or
    // out of range.
    bool startTimedMove(Direction direction, int speed, int ms);
    // Drives the focuser to `target` with the positioner settings. False
    // (and a Refused result, with no motor command) when closed, busy or the
    // target lies outside the limits.
    bool startMoveTo(double target);
    // Measures the motion model at the positioner's fast and fine speeds,
    // moving the focuser back and forth beside where it stands (a few
    // hundredths of a unit, away from an end stop) for some seconds; a
    // failed calibration brings it back. False when closed or busy.
    bool startCalibration();

    // Switches the motor off now and cancels the running operation, whose
    // result becomes Cancelled. Any thread, any time; never waits on the
    // operation, a reading in flight or a caller's lock, only on another
    // motor or LED command being sent. The operation then ends once the
    // focuser has come to rest and been read there (status().busy until
    // then, and the result's position is that reading).
    void stop();
    // Waits until no operation runs; false on timeout.
    bool waitIdle(int timeoutMs);

    Status status() const;
    void setCallbacks(Callbacks callbacks);

    void setPositionerSettings(const PositionerSettings &settings); // from the next move to
    PositionerSettings positionerSettings() const;

    MotionModel motionModel() const;
    // A model kept by the caller from an earlier calibration; moves refine it.
    void setMotionModel(const MotionModel &model);

    // LED and PWM frequency; false when closed or the adapter refused. The
    // core itself sets the LED green while the motor runs and red after.
    bool setLed(Led led);
    bool setPwmFrequency(PwmFrequency frequency);

private:
    // Everything below is the core's own; it may change without notice.
    struct Job {
        Operation operation = Operation::None;
        Direction direction = Direction::Forward;
        int speed = 0;
        int ms = 0;
        double target = 0;
        // Move to: the focuser rests where the last move to this target
        // arrived, within this tolerance.
        std::optional<double> settledTolerance;
    };

    std::shared_ptr<CoreParts> parts() const;
    // close(), whatever the adapter answers to the off.
    void closeNow();
    bool submit(const Job &job);
    bool refuse(Operation operation, const std::string &why, std::optional<double> target = std::nullopt);
    std::optional<std::string> whyNot(const Job &job) const;

    void work(std::shared_ptr<CoreParts> parts);
    std::optional<Job> nextJob(CoreParts &parts);
    Result runJob(CoreParts &parts, const Job &job);
    Result timedMove(CoreParts &parts, const Job &job);
    ClosedLoopParts closedLoopParts(CoreParts &parts);
    Result calibrate(CoreParts &parts);
    Result moveTo(CoreParts &parts, const Job &job);
    void takeReading(CoreParts &parts);
    void noteRunReading(double reading);
    // Under mutex_: a validated position at rest, which ends the settled
    // target once it strays beyond its tolerance; and a result, which sets
    // or ends it.
    void notePosition(double position);
    void noteSettled(const Result &result);
    void publish(const Result &result);
    void progress(const Progress &report);
    void motorChanged(std::optional<Direction> running, int speed);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<CoreParts> parts_;
    std::thread worker_;
    bool quit_ = false;
    std::optional<Job> job_;
    bool readingWanted_ = false;
    std::atomic<bool> cancelled_{false};
    Status status_;
    Callbacks callbacks_;
    // callbacks_.motor, apart: it runs under the adapter's lock, which
    // mutex_'s holders may wait on.
    std::mutex motorMutex_;
    MotorChanged motorCallback_;
    PositionerSettings settings_;
    MotionModel model_;
    std::string lastError_;
    // The direction of the last run; the operation thread's alone.
    std::optional<Direction> lastDirection_;
};

} // namespace focuser
