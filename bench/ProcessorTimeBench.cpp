#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"
#include "window/readout/Readout.h"

#include <QElapsedTimer>
#include <QSlider>
#include <QTabWidget>

#include <functional>

namespace bench {
namespace {
constexpr int kMeasuredMs = 5000;
constexpr std::int16_t kFastestPollMs = 200;
// The longest pulse the slider gives, forward and back in turn (an even
// number of them, so the focuser ends about where it was), about as long as
// the other rows.
constexpr int kPulseMs = 1000;
constexpr int kPulses = 6;

// Processor seconds per wall second while `activity` runs.
double cpuShare(const std::function<void()> &activity)
{
    QElapsedTimer wall;
    wall.start();
    const double before = processCpuSeconds();
    activity();
    return (processCpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

void row(QTextStream &out, const QString &what, double share)
{
    out << QStringLiteral("  %1 %2 s/s  (%3 % of a core)\n")
               .arg(what, -40)
               .arg(share, 8, 'f', 4)
               .arg(share * 100, 0, 'f', 2);
}
} // namespace

void processorTime(BenchWindow &w, QTextStream &out)
{
    out << "Processor time per second of wall time\n";
    const int sliderBefore = w.ui().sldTime->value();
    const double pulses = cpuShare([&] {
        for (int i = 0; i < kPulses; ++i)
            w.buttonPulse(kPulseMs, i % 2 == 0);
    });
    w.ui().sldTime->setValue(sliderBefore);
    row(out, QStringLiteral("pulse button wait (%1 x %2 ms pulses)").arg(kPulses).arg(kPulseMs), pulses);

    w.state().PollTime = kFastestPollMs;
    w.window().readout().cmdContinuous_Click();
    const double reading = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    w.window().readout().cmdContinuous_Click();
    row(out, QStringLiteral("continuous reading at 200 ms"), reading);

    const double idle = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    row(out, QStringLiteral("idle window (for comparison)"), idle);

    // The same with the window shown and the plot's tab in front: every
    // reading repaints the plot.
    QTabWidget *tabs = w.ui().tabNelvar;
    const int tabBefore = tabs->currentIndex();
    w.window().show();
    tabs->setCurrentIndex(tabs->count() - 1);
    BenchWindow::runEventsFor(200);
    w.window().readout().cmdContinuous_Click();
    const double plotted = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    w.window().readout().cmdContinuous_Click();
    row(out, QStringLiteral("continuous reading at 200 ms, plot shown"), plotted);
    const double plotIdle = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    row(out, QStringLiteral("idle window, plot shown"), plotIdle);
    tabs->setCurrentIndex(tabBefore);
    w.window().hide();
    w.takeMessages();
    out << "\n";
    out.flush();
}

} // namespace bench
