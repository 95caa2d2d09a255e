// A window timer with the semantics the handlers rely on: it ticks only while
// enabled with a period above zero (an enabled timer with period 0 never
// ticks), enabling an enabled timer changes nothing, and a new period given to
// a running timer starts its count afresh. Its ticks are the window's own
// business (continuous reading, the end of a pulse's state); the motor's
// pulses themselves are timed by the focuser core.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(QObject *parent = nullptr);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int ms);

signals:
    void Timer();

private:
    using Clock = std::chrono::steady_clock;

    void rearm();
    void scheduleWake();
    void wake();

    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
    Clock::time_point deadline_;
};
