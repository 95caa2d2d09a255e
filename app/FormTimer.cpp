/*
 * Wraps a QTimer whose Timer signal fires only while enabled with a positive period; each change
 * of either setting goes through rearm.
 */
#include "app/FormTimer.h"

FormTimer::FormTimer(Qt::TimerType type, QObject *parent) : QObject(parent)
{
    timer_.setTimerType(type);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::Timer);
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
    // QTimer::start restarts a running timer, so a new period counts from now.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}
