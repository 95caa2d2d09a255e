// A window timer with the semantics the handlers rely on: it ticks only while
// enabled with a period above zero (an enabled timer with period 0 never
// ticks), enabling an enabled timer changes nothing, and a new period given to
// a running timer starts its count afresh.
#pragma once

#include <QObject>
#include <QTimer>

class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(Qt::TimerType type, QObject *parent = nullptr);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int ms);
    // True while the underlying timer is counting towards a tick.
    bool isCounting() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    void rearm();

    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
};
