// Watches the timed pulses a window sends to the fake adapter. A timed pulse
// is a motor start whose LED turns green while tmrPulse is armed; at that
// moment the recorder notes its direction and the timer's interval, the
// pulse length in ms. In the EndAtOnce mode it then moves the pulse's end to
// now, so the core's timing thread ends it at once and closed-loop runs need
// no real waiting.
#pragma once

#include <QStringList>

class OrvaneFocus;

class PulseRecorder {
public:
    enum Mode { KeepRunning, EndAtOnce };

    PulseRecorder(OrvaneFocus &window, Mode mode);
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder &) = delete;
    PulseRecorder &operator=(const PulseRecorder &) = delete;

    // "forward 1100", "reverse 75": the adapter's direction and the length.
    QStringList pulses() const { return pulses_; }
    void clear() { pulses_.clear(); }

private:
    void observe(const QString &call);

    OrvaneFocus &window_;
    Mode mode_;
    QString direction_;
    QStringList pulses_;
};
