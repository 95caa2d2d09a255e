#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"
#include "window/app/Layout.h"
#include "window/app/Twips.h"
#include "window/plot/PositionPlot.h"
#include "window/readout/Readout.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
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

// The budget of the window at rest and while reading, plot shown or not.
constexpr double kMostShare = 0.01;

void row(QTextStream &out, const QString &what, double share, bool budgeted = false)
{
    out << QStringLiteral("  %1 %2 s/s  (%3 % of a core)%4\n")
               .arg(what, -48)
               .arg(share, 8, 'f', 4)
               .arg(share * 100, 0, 'f', 2)
               .arg(!budgeted             ? QString()
                    : share <= kMostShare ? QStringLiteral("  within 1 %")
                                          : QStringLiteral("  OVER 1 %"));
}

double position(qint64 ms)
{
    return 5.0 + 0.1 * std::sin(double(ms) / 600000.0);
}

// The plot alone, at the size the Plot tab gives it in a window of the first
// size, looking back `spanMs` over readings every 200 ms and, if
// `pulseEveryMs`, a 20 ms run of the motor that often: a new reading and a
// repaint every 200 ms, as continuous reading at the fastest poll gives.
double plotShare(qint64 spanMs, qint64 pulseEveryMs)
{
    plot::PositionHistory history;
    history.setWallClockAtZero(QDateTime::currentMSecsSinceEpoch() - spanMs);
    qint64 now = 0;
    for (; now < spanMs; now += kFastestPollMs) {
        history.add(now, position(now), plot::Source::Continuous);
        if (pulseEveryMs > 0 && now % pulseEveryMs == 0) {
            history.motorStarted(now + 50, (now / pulseEveryMs) % 2 == 0);
            history.motorStopped(now + 70);
        }
    }
    PositionPlot plotted(history, [&now] { return now; });
    plotted.setSpanMs(spanMs);
    plotted.resize(twipsToPixels(kDesignClientWidth, &plotted), plotted.usableHeight());
    plotted.show();
    BenchWindow::runEventsFor(200);
    QTimer poll;
    poll.setInterval(kFastestPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        now += kFastestPollMs;
        history.add(now, position(now), plot::Source::Continuous);
        plotted.historyChanged();
    });
    poll.start();
    const double share = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    poll.stop();
    return share;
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
    row(out, QStringLiteral("continuous reading at 200 ms"), reading, true);

    const double idle = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    row(out, QStringLiteral("idle window"), idle, true);

    // The same with the window shown and the plot's tab in front: every
    // reading repaints the plot.
    QTabWidget *tabs = w.ui().tabNelvar;
    const int tabBefore = tabs->currentIndex();
    w.window().show();
    // The Plot tab by its title: the Health tab follows it.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String("Plot"))
            tabs->setCurrentIndex(i);
    BenchWindow::runEventsFor(200);
    w.window().readout().cmdContinuous_Click();
    const double plotted = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    w.window().readout().cmdContinuous_Click();
    row(out, QStringLiteral("continuous reading at 200 ms, plot shown"), plotted, true);
    const double plotIdle = cpuShare([] { BenchWindow::runEventsFor(kMeasuredMs); });
    row(out, QStringLiteral("idle window, plot shown"), plotIdle, true);
    tabs->setCurrentIndex(tabBefore);
    w.window().hide();
    w.takeMessages();
    // With all six hours in view, the longest span.
    row(out, QStringLiteral("plot of 6 h of 200 ms readings, one more each 200 ms"),
        plotShare(plot::PositionHistory::kKeptMs, 0), true);
    // The span the Plot tab starts with, after focusing by pulses: the shade
    // of every run crosses the data.
    row(out, QStringLiteral("plot of 10 min with a pulse each second, a reading each 200 ms"),
        plotShare(10 * 60 * 1000, 1000), true);
    out << "\n";
    out.flush();
}

} // namespace bench
