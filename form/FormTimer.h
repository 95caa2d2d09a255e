// A window timer with the semantics the handlers rely on: it ticks only while
// enabled with a period above zero (an enabled timer with period 0 never
// ticks), enabling an enabled timer changes nothing, and a new period given to
// a running timer starts its count afresh.
//
// A precise timer ends its period to well under a millisecond: the event loop
// wakes it a little early (a poll's wake-up may run late by 0.1 % of its
// length), and the last stretch is slept to the deadline. That is what makes a
// 1000 ms motor pulse last 1000 ms and not 1001 or 1002.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(Qt::TimerType type, QObject *parent = nullptr);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int ms);
    // True while the timer is counting towards a tick.
    bool isCounting() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    using Clock = std::chrono::steady_clock;

    void rearm();
    void scheduleWake();
    void wake();

    QTimer timer_;
    bool precise_;
    bool enabled_ = false;
    int interval_ = 0;
    Clock::time_point deadline_;
};
