/*
 * Runs the window's calibration four times against the simulated focuser. For the rate and
 * backlash at speeds 255 and 160, it prints the true value, the mean value found, and the mean and
 * largest percentage error. Each successful calibration leaves its results in the window's form
 * state, and they are read from there. Failed calibrations are counted, and nothing is taken from
 * them.
 */
#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"

#include <cmath>

namespace bench {
namespace {
constexpr int kCalibrations = 4; // about 6.5 s each

struct Quantity {
    QString name;
    double truth;
    QList<double> measured;
};

void row(QTextStream &out, const Quantity &q)
{
    // Each error is relative to the truth: a truth of 0.20 and a found 0.21 give 5 %.
    QList<double> errorPercent;
    for (double m : q.measured)
        errorPercent << std::fabs(m - q.truth) / std::fabs(q.truth) * 100;
    out << QStringLiteral("  %1 %2 %3 %4 %5\n")
               .arg(q.name, -24)
               .arg(q.truth, 12, 'g', 6)
               .arg(mean(q.measured), 12, 'g', 6)
               .arg(mean(errorPercent), 10, 'f', 2)
               .arg(maximum(errorPercent), 10, 'f', 2);
}
} // namespace

void calibrationError(BenchWindow &w, QTextStream &out)
{
    SimulatorLibrary &sim = w.sim();
    // The window shows the core's model in simple terms: the rate of both
    // directions' mean, and as backlash the dead time less the coast (the
    // simulator's backlash).
    const auto rate = [&sim](int speed) { return (sim.TrueRateIn(speed, 1) + sim.TrueRateIn(speed, 0)) / 2; };
    Quantity hiRate{QStringLiteral("rate at 255, units/ms"), rate(255), {}};
    Quantity hiBacklash{QStringLiteral("backlash at 255, ms"), sim.TrueBacklash(255), {}};
    Quantity loRate{QStringLiteral("rate at 160, units/ms"), rate(160), {}};
    Quantity loBacklash{QStringLiteral("backlash at 160, ms"), sim.TrueBacklash(160), {}};
    int failed = 0;
    for (int i = 0; i < kCalibrations; ++i) {
        // A failed run adds nothing to any list, so the means cover only the successful runs.
        if (!w.window().positioning().Calibrate()) {
            ++failed;
            continue;
        }
        const FormState &s = w.state();
        hiRate.measured << s.HiSpeed;
        hiBacklash.measured << s.HSBacklash;
        loRate.measured << s.LoSpeed;
        loBacklash.measured << s.LSBacklash;
    }
    // Takes the messages the calibrations showed and drops them, so they are not left for whatever
    // runs next in the window.
    w.takeMessages();

    out << QStringLiteral("Calibration against the simulated focuser's true values (%1 runs, %2 failed)\n")
               .arg(kCalibrations)
               .arg(failed);
    out << QStringLiteral("  %1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("quantity"), -24)
               .arg(QStringLiteral("true"), 12)
               .arg(QStringLiteral("mean found"), 12)
               .arg(QStringLiteral("mean err %"), 10)
               .arg(QStringLiteral("max err %"), 10);
    for (const Quantity *q : {&hiRate, &hiBacklash, &loRate, &loBacklash})
        row(out, *q);
    out << "\n";
    out.flush();
}

} // namespace bench
