/*
 * Runs the window's go-to on 50 random setpoints, each 0.01 to 0.5 units from where the simulated
 * focuser stands. It prints how many were reached exactly, how many ran out of passes and how many
 * found the focuser not moving. It also prints the median and largest pass counts, wall times and
 * distances left. The outcome of each target is read from the messages the window showed. The
 * generator's fixed seed draws the same random numbers on every run.
 */
#include "Benchmarks.h"

#include "BenchWindow.h"
#include "Stats.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cmath>

namespace bench {
namespace {
constexpr int kTargets = 50;
// How far from the focuser the targets lie, in micrometer units: up to
// 2.5 s of travel at full speed.
constexpr double kNearest = 0.01;
constexpr double kFarthest = 0.5;
// Targets stay well inside the simulated focuser's travel.
constexpr double kLowestTarget = 2.0;
constexpr double kHighestTarget = 10.0;
// Fixed, so that runs are comparable.
constexpr quint32 kSeed = 20240611;

const QString kDone = QStringLiteral("Done");
const QString kNotMoving = QStringLiteral("Focuser is not moving!");

float randomTarget(QRandomGenerator &random, double from)
{
    double offset = kNearest + random.generateDouble() * (kFarthest - kNearest);
    if (random.bounded(2) == 0)
        offset = -offset;
    if (from + offset < kLowestTarget || from + offset > kHighestTarget)
        offset = -offset;
    // A setpoint has four decimals, as the micrometer shows.
    return float(std::round((from + offset) * 1e4) / 1e4);
}

void summaryRow(QTextStream &out, const QString &what, const QList<double> &values, int decimals,
                const QString &unit)
{
    out << QStringLiteral("  %1 median %2%4  max %3%4\n")
               .arg(what, -32)
               .arg(median(values), 0, 'f', decimals)
               .arg(maximum(values), 0, 'f', decimals)
               .arg(unit);
}
} // namespace

void gotoTrials(BenchWindow &w, QTextStream &out)
{
    QRandomGenerator random(kSeed);
    int reached = 0;
    int notMoving = 0;
    QList<double> passesReached, passesAll, secondsReached, secondsAll, gaveUpDistance;
    w.ui().cboSP->setCurrentIndex(0);
    for (int i = 0; i < kTargets; ++i) {
        // Each target is drawn from where the focuser actually stands after the previous go-to,
        // not from the previous target.
        const float target = randomTarget(random, w.sim().Position());
        w.state().SetpointPos[1] = target;
        // Resets the reading count so that readings() below counts only this go-to's samples; for
        // example, four readings mean three passes.
        BenchWindow::resetReadings();
        QElapsedTimer wall;
        wall.start();
        w.window().positioning().GotoPos();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        // One sample before the first pass and one after each pass.
        const double passes = BenchWindow::readings() - 1;
        const QStringList messages = w.takeMessages();
        passesAll << passes;
        secondsAll << seconds;
        // The outcome is chosen by message. "Done" counts as reached. "Focuser is not moving!"
        // counts as not moving. Anything else counts as giving up, and the distance between the
        // target and the focuser's shown position is kept.
        if (messages.contains(kDone)) {
            ++reached;
            passesReached << passes;
            secondsReached << seconds;
        } else if (messages.contains(kNotMoving)) {
            ++notMoving;
        } else {
            gaveUpDistance << std::fabs(double(target) - double(w.state().FocusPos));
        }
    }

    out << QStringLiteral("Go to setpoint: %1 random targets %2 to %3 units from the focuser\n")
               .arg(kTargets)
               .arg(kNearest)
               .arg(kFarthest);
    out << QStringLiteral("  %1 %2 of %3 (%4 %)\n")
               .arg(QStringLiteral("reached exactly"), -32)
               .arg(reached)
               .arg(kTargets)
               .arg(100.0 * reached / kTargets, 0, 'f', 0);
    // This count is every run that showed neither "Done" nor the not-moving message, whatever it
    // did show.
    out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("gave up after 32 passes"), -32).arg(gaveUpDistance.size());
    out << QStringLiteral("  %1 %2\n").arg(QStringLiteral("found the focuser not moving"), -32).arg(notMoving);
    summaryRow(out, QStringLiteral("passes, when reached"), passesReached, 0, {});
    summaryRow(out, QStringLiteral("passes, all runs"), passesAll, 0, {});
    summaryRow(out, QStringLiteral("time, when reached"), secondsReached, 2, QStringLiteral(" s"));
    summaryRow(out, QStringLiteral("time, all runs"), secondsAll, 2, QStringLiteral(" s"));
    summaryRow(out, QStringLiteral("distance left, when given up"), gaveUpDistance, 4, QStringLiteral(" units"));
    out.flush();
}

} // namespace bench
