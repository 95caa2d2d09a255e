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

bool DirectControl::timePulse(int ms)
{
    return timeFrom(adapter_.lastStart(), ms);
}

bool DirectControl::timeFrom(const GuardedAdapter::MotorStart &start, int ms)
{
    if (ms <= 0)
        return false;
    const std::uint64_t pulse = latestPulse_ + 1;
    // The number is counted before the pulse can end, so its report finds
    // itself the latest; a refused start leaves it as it was.
    const std::uint64_t before = latestPulse_.exchange(pulse);
    if (timer_.time(start, ms, [this, pulse] { endPulse(pulse); }))
        return true;
    latestPulse_ = before;
    return false;
}

void DirectControl::endPulseNow()
{
    timer_.retime(0);
}

void DirectControl::timePulseAfresh(int ms)
{
    timer_.abandon();
    timePulse(ms);
}

void DirectControl::restartPulseCount(int ms)
{
    if (timer_.idle())
        return;
    timer_.abandon();
    timeFrom({Clock::now(), adapter_.lastStart().run}, ms);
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
