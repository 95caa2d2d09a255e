#include "focuser/internal/PulseTimer.h"

#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/Watchdog.h"

#include <algorithm>

namespace focuser {
namespace {
// The sleep ends this long before the deadline, and the rest is waited out
// on the clock: a wake-up takes some tens of microseconds (on a busy or
// virtual machine now and then some hundreds), the clock does not.
constexpr double kSpinMs = 0.3;

Clock::time_point fromRep(Clock::rep rep)
{
    return Clock::time_point(Clock::duration(rep));
}
} // namespace

PulseTimer::PulseTimer(GuardedAdapter &adapter, Watchdog &watchdog)
    : adapter_(adapter), watchdog_(watchdog), thread_([this] { loop(); })
{
}

PulseTimer::~PulseTimer()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cut();
    changed_.notify_all();
    thread_.join();
}

std::optional<Clock::time_point> PulseTimer::start(const PulseRequest &request)
{
    std::unique_lock lock(mutex_);
    if (blocked_ || quit_ || phase_ != Phase::Idle || !(request.ms > 0))
        return std::nullopt;
    startRun_ = nullptr;
    endRun_ = nullptr;
    return hand(lock, request) ? std::optional(record_.onAt) : std::nullopt;
}

bool PulseTimer::time(RunStart start, double ms, std::function<void()> end)
{
    std::unique_lock lock(mutex_);
    if (blocked_ || quit_ || phase_ != Phase::Idle || !(ms > 0))
        return false;
    startRun_ = std::move(start);
    endRun_ = std::move(end);
    return hand(lock, {Direction::Forward, 0, ms, ms});
}

// Under the lock: hands the request to the timing thread and waits until the
// motor runs (or failed to start).
bool PulseTimer::hand(std::unique_lock<std::mutex> &lock, const PulseRequest &request)
{
    request_ = request;
    request_.maxMs = std::max(request.maxMs, request.ms);
    cut_ = false;
    phase_ = Phase::Requested;
    changed_.notify_all();
    changed_.wait(lock, [this] { return phase_ != Phase::Requested; });
    return record_.started;
}

void PulseTimer::retime(double ms)
{
    const std::lock_guard lock(mutex_);
    if (phase_ != Phase::Running)
        return;
    const Clock::time_point wanted = plusMs(record_.onAt, ms);
    const Clock::rep before = end_.load();
    end_ = std::min(std::max(wanted, Clock::now()), longest_).time_since_epoch().count();
    adapter_.setOffDue(fromRep(end_.load()));
    // A later end is seen when the sleep ends; only an earlier one must
    // wake it (the positioner moves the end after every reading).
    if (end_.load() < before)
        wakeAll(wakeups_);
}

void PulseTimer::cut()
{
    cut_ = true;
    wakeAll(wakeups_);
    {
        const std::lock_guard lock(mutex_);
        if (phase_ == Phase::Idle && !adapter_.motorOn())
            return;
    }
    adapter_.switchOff();
}

void PulseTimer::block()
{
    {
        const std::lock_guard lock(mutex_);
        blocked_ = true;
    }
    cut();
}

void PulseTimer::unblock()
{
    const std::lock_guard lock(mutex_);
    blocked_ = false;
}

PulseRecord PulseTimer::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return phase_ == Phase::Idle; });
    return record_;
}

bool PulseTimer::idle()
{
    const std::lock_guard lock(mutex_);
    return phase_ == Phase::Idle;
}

void PulseTimer::loop()
{
    tightenTimerSlack();
    raiseTimingPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || phase_ == Phase::Requested; });
        if (quit_)
            return;
        const PulseRequest request = request_;
        lock.unlock();
        runPulse(request);
        lock.lock();
        phase_ = Phase::Idle;
        changed_.notify_all();
    }
}

void PulseTimer::runPulse(const PulseRequest &request)
{
    const std::optional<GuardedAdapter::MotorStart> start =
        startRun_ ? startRun_() : adapter_.startMotor(request.direction, request.speed);
    {
        const std::lock_guard lock(mutex_);
        record_ = PulseRecord{};
        if (!start) {
            phase_ = Phase::Idle;
            changed_.notify_all();
            return;
        }
        record_.started = true;
        record_.onAt = start->at;
        longest_ = plusMs(start->at, request.maxMs);
        end_ = plusMs(start->at, request.ms).time_since_epoch().count();
        phase_ = Phase::Running;
    }
    changed_.notify_all();
    watchdog_.arm(start->run, plusMs(longest_, Watchdog::kMarginMs));
    adapter_.setOffDue(fromRep(end_.load()));

    sleepToEnd();

    const Clock::time_point endedAt = Clock::now();
    const std::optional<Clock::time_point> off = endRun(*start, endedAt);
    watchdog_.disarm();
    adapter_.setOffDue(std::nullopt);
    const std::lock_guard lock(mutex_);
    record_.cut = cut_.load();
    record_.bitten = !off && !record_.cut;
    record_.offAt = off ? *off : endedAt;
}

std::optional<Clock::time_point> PulseTimer::endRun(const GuardedAdapter::MotorStart &start, Clock::time_point endedAt)
{
    if (!endRun_) {
        // A cut that came while the motor was being started may have sent
        // its off before the on: this off is what stops such a run.
        return adapter_.switchOffRun(start.run);
    }
    // A run the caller started: a cut has switched it off already.
    if (cut_)
        return adapter_.switchOffRun(adapter_.lastStart().run).value_or(endedAt);
    endRun_();
    return endedAt;
}

// One sleep to just before the end, cut short by a moved end or a cut (they
// wake it without a lock, which a thread of lower priority might hold), then
// the clock is watched to the end itself.
void PulseTimer::sleepToEnd()
{
    for (;;) {
        const std::uint32_t seen = wakeups_.load();
        if (cut_)
            return;
        const Clock::time_point end = fromRep(end_.load());
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return;
        const Clock::time_point wake = plusMs(end, -kSpinMs);
        if (now < wake)
            sleepUntil(wake, wakeups_, seen);
    }
}

} // namespace focuser
