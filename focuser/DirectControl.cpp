#include "focuser/DirectControl.h"

namespace focuser {

DirectControl::DirectControl(ZelcorBinding &binding) : adapter_(binding) {}

DirectControl::~DirectControl()
{
    // No report into a caller that is going away; the timer, destroyed
    // first, still switches off a pulse under way.
    setPulseEnded({});
}

std::optional<std::string> DirectControl::takeLock()
{
    std::string why;
    if (lock_.acquire(why))
        return std::nullopt;
    return why;
}

void DirectControl::releaseLock()
{
    lock_.release();
}

void DirectControl::setPulseEnded(std::function<void(const PulseEnd &)> ended)
{
    const std::lock_guard lock(mutex_);
    ended_ = std::move(ended);
}

std::int16_t DirectControl::startPulse(MotorCommand motorCommand, int ms)
{
    std::int16_t result = 0;
    const bool timed = timeRun(
        [this, motorCommand, &result] {
            result = (this->*motorCommand)();
            return std::optional(adapter_.lastStart());
        },
        ms);
    if (!timed)
        result = (this->*motorCommand)();
    return result;
}

std::int16_t DirectControl::startPulseAfresh(MotorCommand motorCommand, int ms)
{
    timer_.abandon();
    return startPulse(motorCommand, ms);
}

void DirectControl::timePulseAfresh(int ms)
{
    timer_.abandon();
    const GuardedAdapter::MotorStart start = adapter_.lastStart();
    timeRun([start] { return std::optional(start); }, ms);
}

bool DirectControl::timeRun(PulseTimer::RunStart start, int ms)
{
    if (ms <= 0)
        return false;
    const std::uint64_t pulse = latestPulse_ + 1;
    // The number is counted before the pulse can end, so its report finds
    // itself the latest; a refused start leaves it as it was.
    const std::uint64_t before = latestPulse_.exchange(pulse);
    if (timer_.time(std::move(start), ms, [this, pulse] { endPulse(pulse); }))
        return true;
    latestPulse_ = before;
    return false;
}

void DirectControl::endPulseNow()
{
    timer_.retime(0);
}

void DirectControl::restartPulseCount(int ms)
{
    if (timer_.idle())
        return;
    timer_.abandon();
    const GuardedAdapter::MotorStart start{Clock::now(), adapter_.lastStart().run};
    timeRun([start] { return std::optional(start); }, ms);
}

void DirectControl::endPulse(std::uint64_t pulse)
{
    PulseEnd end;
    end.pulse = pulse;
    end.off = adapter_.call(&ZelcorBinding::Zelcor_FocuserOff);
    end.red = adapter_.call(&ZelcorBinding::Zelcor_LEDRed);
    std::function<void(const PulseEnd &)> ended;
    {
        const std::lock_guard lock(mutex_);
        ended = ended_;
    }
    if (ended)
        ended(end);
}

} // namespace focuser
