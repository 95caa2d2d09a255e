#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"
#include "focuser/Focuser.h"

#include <QSlider>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace bench {
namespace {
struct PulseLength {
    int ms;
    int samples; // fewer of the long ones, to keep the run short
};
const QList<PulseLength> kPulseLengths = {{1, 150}, {10, 100}, {100, 30}, {1000, 6}};

// Sends one pulse of `ms` in the direction given and waits for its end.
using PulseSender = std::function<void(int ms, bool forward)>;

double firstRunMs(SimulatorLibrary &sim)
{
    double on = 0, off = 0;
    int forward = 0, speed = 0;
    if (!sim.MotorLogEntry(0, &on, &off, &forward, &speed) || off < 0)
        return std::nan("");
    return off - on;
}

PulseErrors measure(SimulatorLibrary &sim, const QString &path, const PulseSender &send)
{
    PulseErrors errors{path, {}};
    for (const PulseLength &length : kPulseLengths) {
        QList<double> lengthErrors;
        for (int i = 0; i < length.samples; ++i) {
            sim.ClearMotorLog();
            // Back and forth, so the focuser stays where it was.
            send(length.ms, i % 2 == 0);
            lengthErrors << firstRunMs(sim) - length.ms;
        }
        errors.perLength << lengthErrors;
    }
    return errors;
}
} // namespace

QList<int> pulseLengths()
{
    QList<int> lengths;
    for (const PulseLength &l : kPulseLengths)
        lengths << l.ms;
    return lengths;
}

PulseErrors buttonPulses(BenchWindow &w, const QString &path)
{
    const int sliderBefore = w.ui().sldTime->value();
    PulseErrors errors = measure(w.sim(), path, [&](int ms, bool forward) { w.buttonPulse(ms, forward); });
    w.ui().sldTime->setValue(sliderBefore);
    w.takeMessages();
    return errors;
}

namespace {
using SteadyClock = std::chrono::steady_clock;
// As the core's timing thread waits: asleep to this long before the end,
// then on the clock.
constexpr auto kClockSpin = std::chrono::microseconds(300);

void sleepTo(SteadyClock::time_point t)
{
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    const timespec until{time_t(since / 1000000000), long(since % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

// How late a thread like the timing thread (the same priority and timer
// slack, where this process may have them) sees the end of each wait, with
// no adapter and no focuser: what this machine allows at all.
QList<double> clockLateness(int ms, int samples)
{
    QList<double> late;
    std::thread waiter([&] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        for (int i = 0; i < samples; ++i) {
            const SteadyClock::time_point end = SteadyClock::now() + std::chrono::milliseconds(ms);
            sleepTo(end - kClockSpin);
            while (SteadyClock::now() < end) {}
            late << std::chrono::duration<double, std::milli>(SteadyClock::now() - end).count();
        }
    });
    waiter.join();
    return late;
}
} // namespace

PulseErrors clockAlone(const QString &path)
{
    PulseErrors errors{path, {}};
    for (const PulseLength &length : kPulseLengths)
        errors.perLength << clockLateness(length.ms, length.samples);
    return errors;
}

PulseErrors timingThreadPulses(SimulatorLibrary &sim, const QString &path)
{
    focuser::Focuser core;
    if (!core.open(sim.path().toStdString()))
        return {path, {}};
    return measure(sim, path, [&](int ms, bool forward) {
        core.startTimedMove(forward ? focuser::Direction::Forward : focuser::Direction::Reverse, 255, ms);
        core.waitIdle(ms + 5000);
    });
}

void printPulseErrors(QTextStream &out, const QList<PulseErrors> &columns)
{
    out << "Pulse length error: motor run at the focuser minus the length asked for, ms, median / p99 / max\n";
    out << QStringLiteral("  %1 %2").arg(QStringLiteral("length"), -8).arg(QStringLiteral("samples"), 8);
    for (const PulseErrors &c : columns)
        out << QStringLiteral("  %1").arg(c.path, -24);
    out << "\n";
    for (int i = 0; i < kPulseLengths.size(); ++i) {
        out << QStringLiteral("  %1 %2")
                   .arg(QStringLiteral("%1 ms").arg(kPulseLengths[i].ms), -8)
                   .arg(kPulseLengths[i].samples, 8);
        for (const PulseErrors &c : columns) {
            const QList<double> e = c.perLength.value(i);
            out << QStringLiteral("  %1").arg(QStringLiteral("%1 / %2 / %3")
                                                  .arg(median(e), 0, 'f', 3)
                                                  .arg(percentile(e, 0.99), 0, 'f', 3)
                                                  .arg(maximum(e), 0, 'f', 3),
                                              -24);
        }
        out << "\n";
    }
    out << "\n";
    out.flush();
}

} // namespace bench
