#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"
#include "app/Events.h"

#include <QSlider>

#include <functional>

namespace bench {
namespace {
struct PulseLength {
    int ms;
    int samples; // fewer of the long ones, to keep the run short
};
const QList<PulseLength> kPulseLengths = {{1, 300}, {10, 200}, {100, 50}, {1000, 12}};

// Sends one pulse of `ms` in the direction given and waits for its end.
using PulseSender = std::function<void(BenchWindow &, int ms, bool forward)>;

void throughNudge(BenchWindow &w, int ms, bool forward)
{
    w.window().positioning().Nudge(forward, ms);
}

void throughPulseButtons(BenchWindow &w, int ms, bool forward)
{
    w.ui().sldTime->setValue(ms);
    if (forward)
        w.window().motor().cmdMotorForwardPulse_Click();
    else
        w.window().motor().cmdMotorReversePulse_Click();
    while (w.ui().tmrPulse->isEnabled())
        WaitForEvents();
}

void measurePath(BenchWindow &w, QTextStream &out, const QString &path, const PulseSender &send)
{
    for (const PulseLength &length : kPulseLengths) {
        QList<double> errors;
        for (int i = 0; i < length.samples; ++i) {
            w.sim().ClearMotorLog();
            // Back and forth, so the focuser stays where it was.
            send(w, length.ms, i % 2 == 0);
            errors << w.firstRunMs() - length.ms;
        }
        out << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
                   .arg(path, -14)
                   .arg(QStringLiteral("%1 ms").arg(length.ms), 8)
                   .arg(length.samples, 8)
                   .arg(median(errors), 8, 'f', 3)
                   .arg(percentile(errors, 0.99), 8, 'f', 3)
                   .arg(maximum(errors), 8, 'f', 3);
        out.flush();
    }
}
} // namespace

void pulseLengthError(BenchWindow &w, QTextStream &out)
{
    out << "Pulse length error: motor run at the focuser minus the length asked for, ms\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("path"), -14)
               .arg(QStringLiteral("length"), 8)
               .arg(QStringLiteral("samples"), 8)
               .arg(QStringLiteral("median"), 8)
               .arg(QStringLiteral("p99"), 8)
               .arg(QStringLiteral("max"), 8);
    const int sliderBefore = w.ui().sldTime->value();
    measurePath(w, out, QStringLiteral("Nudge"), throughNudge);
    measurePath(w, out, QStringLiteral("pulse buttons"), throughPulseButtons);
    w.ui().sldTime->setValue(sliderBefore);
    w.takeMessages();
    out << "\n";
}

} // namespace bench
