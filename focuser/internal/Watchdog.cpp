/*
 * A thread of its own sleeps on wake_ until it is armed, asked to retry or told to quit. Retries
 * are served first, every kRetryMs, while the adapter refuses the off command. When armed, it
 * sleeps in slices until latestOff_, then switches off run_. arm(), disarm() and retryOff() only
 * set fields under mutex_, and the thread releases the mutex around every sleep and adapter call.
 */
#include "focuser/internal/Watchdog.h"

#include "focuser/MotorSafety.h"

#include "focuser/internal/FocuserLog.h"
#include "focuser/internal/GuardedAdapter.h"

namespace focuser {
namespace {
// A long pulse is watched in slices, so that a disarm or a new arm is seen.
constexpr double kSliceMs = 10.0;
} // namespace

// thread_ is declared last, so every other member is built before watch() starts.
Watchdog::Watchdog(GuardedAdapter &adapter) : adapter_(adapter), thread_([this] { watch(); }) {}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::arm(std::uint64_t run, Clock::time_point latestOff)
{
    {
        const std::lock_guard lock(mutex_);
        armed_ = true;
        run_ = run;
        latestOff_ = latestOff;
    }
    wake_.notify_all();
}

// No notify: a thread sleeping a slice sees the disarm when it wakes, at most kSliceMs later.
void Watchdog::disarm()
{
    const std::lock_guard lock(mutex_);
    armed_ = false;
}

void Watchdog::retryOff()
{
    {
        const std::lock_guard lock(mutex_);
        retry_ = true;
    }
    wake_.notify_all();
}

void Watchdog::retryOffNow(std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    sleepUntil(plusMs(Clock::now(), kRetryMs));
    // Another off (the watchdog's own, a front end's) may have gone through.
    if (adapter_.offRefused())
        adapter_.switchOff();
    lock.lock();
    // retry_ stays true while the adapter still refuses, so the loop comes back here after another
    // kRetryMs.
    retry_ = adapter_.offRefused();
}

void Watchdog::watch()
{
    useCrashStackOnThisThread();
    tightenTimerSlack();
    raiseTimingPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || armed_ || retry_; });
        if (quit_)
            return;
        if (retry_) {
            retryOffNow(lock);
            continue;
        }
        const Clock::time_point due = latestOff_;
        const Clock::time_point now = Clock::now();
        // A deadline 35 ms away is slept as 10, 10, 10 and 5 ms, checking the fields between
        // slices.
        if (now < due) {
            lock.unlock();
            sleepUntil(std::min(due, plusMs(now, kSliceMs)));
            lock.lock();
            continue;
        }
        armed_ = false;
        const std::uint64_t run = run_;
        lock.unlock();
        // A bite is counted only when switchOffRun() returns a value for this run.
        if (adapter_.switchOffRun(run).has_value()) {
            ++bites_;
            qCWarning(lcFocuser) << "watchdog: the motor ran past its pulse; switched off";
        }
        lock.lock();
    }
}

} // namespace focuser
