#include "window/form/FormTimer.h"

FormTimer::FormTimer(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::wake);
}

void FormTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    rearm();
}

void FormTimer::setInterval(int ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    rearm();
}

void FormTimer::rearm()
{
    if (enabled_ && interval_ > 0) {
        deadline_ = Clock::now() + std::chrono::milliseconds(interval_);
        scheduleWake();
    } else {
        timer_.stop();
    }
}

void FormTimer::scheduleWake()
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    timer_.start(int(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

void FormTimer::wake()
{
    // The next period counts from this deadline; when the event loop was held
    // up for longer than a whole period, the missed ticks are dropped.
    const auto period = std::chrono::milliseconds(interval_);
    deadline_ += period;
    if (deadline_ < Clock::now())
        deadline_ = Clock::now() + period;
    scheduleWake();
    emit Timer();
}
