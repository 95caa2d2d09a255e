#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"
#include "readout/Readout.h"

#include <QElapsedTimer>

#include <functional>

namespace bench {
namespace {
constexpr int kMeasuredMs = 5000;
constexpr std::int16_t kFastestPollMs = 200;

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
    const double nudge = cpuShare([&] { w.window().positioning().Nudge(true, kMeasuredMs); });
    row(out, QStringLiteral("nudge wait (one 5000 ms pulse)"), nudge);

    w.state().PollTime = kFastestPollMs;
    w.window().readout().cmdContinuous_Click();
    const double reading = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    w.window().readout().cmdContinuous_Click();
    row(out, QStringLiteral("continuous reading at 200 ms"), reading);

    const double idle = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    row(out, QStringLiteral("idle window (for comparison)"), idle);
    // The nudge went one way for 5 s; bring the focuser back.
    w.window().positioning().Nudge(false, kMeasuredMs);
    w.takeMessages();
    out << "\n";
    out.flush();
}

} // namespace bench
