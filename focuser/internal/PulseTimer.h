// The timing thread: it switches the motor on, sleeps to the pulse's end on
// the monotonic clock (an absolute deadline, so nothing that delays the rest
// of the program can stretch a pulse) and switches the motor off itself. The
// end can be moved while the pulse runs, never past the longest length the
// pulse asked for, and the watchdog is armed for that length.
#pragma once

#include "focuser/FocuserTypes.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MonotonicSleep.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace focuser {

class Watchdog;

struct PulseRequest {
    Direction direction = Direction::Forward;
    int speed = kFullSpeed;
    double ms = 0;    // when the motor goes off, after it went on
    double maxMs = 0; // the latest the end may be moved to; at least ms
};

struct PulseRecord {
    bool started = false;
    bool cut = false;          // ended early by cut() (stop, stall, close)
    bool bitten = false;       // ended by the watchdog
    Clock::time_point onAt{};  // just before the motor command
    Clock::time_point offAt{}; // just before the off command
    double lengthMs() const { return msBetween(onAt, offAt); }
};

class PulseTimer {
public:
    PulseTimer(GuardedAdapter &adapter, Watchdog &watchdog);
    ~PulseTimer();
    PulseTimer(const PulseTimer &) = delete;
    PulseTimer &operator=(const PulseTimer &) = delete;

    // Hands the pulse to the timing thread and returns once the motor runs:
    // the moment of its on command. Nothing when blocked, when a pulse runs
    // already, for a length not above 0, or when the adapter failed.
    std::optional<Clock::time_point> start(const PulseRequest &request);
    // A run switched on by the caller's own motor command: the timing
    // thread runs `start` (which sends that command, or tells of a run
    // already going) and, `ms` after the moment it gives, `end` (the
    // caller's own off sequence) instead of the core's off. A cut ends the
    // run with the core's off. False as start() refuses, and then `start` is
    // not run.
    using RunStart = std::function<std::optional<GuardedAdapter::MotorStart>()>;
    bool time(RunStart start, double ms, std::function<void()> end);
    // Moves the end of the pulse under way to `ms` after its on command, kept
    // between now and its longest length.
    void retime(double ms);
    // Ends the pulse under way now: the motor is switched off from the
    // calling thread.
    void cut();
    // Cuts, and refuses every pulse until unblock().
    void block();
    void unblock();

    // Waits until no pulse runs; the record of the last one.
    PulseRecord wait();
    bool idle();

private:
    enum class Phase { Idle, Requested, Running };

    void loop();
    bool hand(std::unique_lock<std::mutex> &lock, const PulseRequest &request);
    void runPulse(const PulseRequest &request);
    std::optional<Clock::time_point> endRun(const GuardedAdapter::MotorStart &start, Clock::time_point endedAt);
    void sleepToEnd();

    GuardedAdapter &adapter_;
    Watchdog &watchdog_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    bool blocked_ = false;
    Phase phase_ = Phase::Idle;
    PulseRequest request_;
    RunStart startRun_; // of a run timed by time()
    std::function<void()> endRun_;
    PulseRecord record_;
    Clock::time_point longest_{};
    std::atomic<Clock::rep> end_{0};
    std::atomic<bool> cut_{false};
    std::atomic<std::uint32_t> wakeups_{0}; // wakes sleepToEnd() (see wakeAll)
    std::thread thread_;
};

} // namespace focuser
