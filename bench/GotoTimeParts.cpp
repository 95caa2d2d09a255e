/*
 * Times one micrometer reading of the simulated focuser once, then brackets each go-to:
 * GotoClock::before works out the true ideal move from where the focuser stands and clears the
 * simulator's motor log, and GotoClock::after splits the measured time from that log into travel,
 * dead time, reversal slack and time with the motor off. The two must be called in that order
 * around every move, because lastForward_ carries the last run's direction from one go-to into the
 * next. timesFields and timesFrom carry a result as nine text fields, and the print functions
 * summarise the ratio of measured to ideal time per profile.
 */
#include "GotoTimeParts.h"

#include "Stats.h"
#include "support/SimulatorLibrary.h"
#include "support/TrueModel.h"

#include <QElapsedTimer>

#include <algorithm>

namespace bench {
namespace {
// The final approach of both methods' go-to: from below, forward.
constexpr focuser::Direction kApproach = focuser::Direction::Forward;
// Readings timed to find what one takes.
constexpr int kTimedReadings = 200;

// What one micrometer reading of the simulated focuser takes, ms.
double readingMs(SimulatorLibrary &sim)
{
    // With no reading entry point, readingMs returns 0 instead of timing.
    const ZelcorBufferFn read = sim.adapterEntryPoints().Zelcor_MicPosition;
    if (!read)
        return 0;
    MicBuffer buffer{};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kTimedReadings; ++i)
        read(buffer.data());
    // Nanoseconds become ms, averaged over the 200 calls: 40,000,000 ns gives 40 ms, so 0.2 ms per
    // reading.
    return double(timer.nsecsElapsed()) / 1e6 / kTimedReadings;
}

double timeOver(const TargetTimes &t)
{
    // A ratio of 1.25 means the go-to took 25 % longer than its true ideal.
    return t.ms / t.idealMs;
}

QList<double> field(const QList<TargetTimes> &targets, double (*of)(const TargetTimes &))
{
    QList<double> values;
    for (const TargetTimes &t : targets)
        values << of(t);
    return values;
}

void printPartsRow(QTextStream &out, const QString &profile, const QString &method, const QString &which,
                   const QList<TargetTimes> &targets)
{
    // Each column is the mean of one field over the given targets.
    const auto meanOf = [&](double (*of)(const TargetTimes &)) { return mean(field(targets, of)); };
    // A negative width left-aligns the text columns; the numbers are right-aligned.
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13\n")
               .arg(profile, -11)
               .arg(method, -7)
               .arg(QStringLiteral("%1 (%2)").arg(which).arg(targets.size()), -13)
               .arg(meanOf(timeOver), 6, 'f', 2)
               .arg(meanOf([](const TargetTimes &t) { return t.idealMs; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return double(t.idealRuns); }), 5, 'f', 1)
               .arg(meanOf([](const TargetTimes &t) { return t.ms; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return t.parts.firstRun; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return t.parts.extraRuns; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return t.parts.dead; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return t.parts.reversals; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return t.parts.motorOff; }), 6, 'f', 0)
               .arg(meanOf([](const TargetTimes &t) { return double(t.parts.runs); }), 5, 'f', 1);
}
} // namespace

GotoClock::GotoClock(SimulatorLibrary &sim) : sim_(sim), readMs_(readingMs(sim)) {}

void GotoClock::before(double target)
{
    const double start = sim_.Position();
    std::optional<focuser::Direction> last;
    // Empty until the first run is seen, so the first ideal gets no last direction.
    if (lastForward_)
        last = *lastForward_ ? focuser::Direction::Forward : focuser::Direction::Reverse;
    const trueideal::IdealMove ideal =
        trueideal::idealMove(focuserTruth(sim_, readMs_), start, target, kApproach, last);
    // ms stays 0 until after() fills it, and every part starts at zero.
    now_ = {0, ideal.ms, ideal.runs, {}};
    // Clearing the log here means after() sees only this move's runs.
    sim_.ClearMotorLog();
}

TargetTimes GotoClock::after(double elapsedMs)
{
    TargetTimes t = now_;
    t.ms = elapsedMs;
    double running = 0;
    for (int i = 0; i < sim_.MotorLogSize(); ++i) {
        double on = 0, off = 0;
        int forward = 0, speed = 0;
        // A skipped entry adds nothing to running, so its time ends up in motorOff.
        if (!sim_.MotorLogEntry(i, &on, &off, &forward, &speed) || off < on)
            continue;
        const double length = off - on;
        // lastForward_ persists across calls, so the first run of a go-to is checked against the
        // last run of the one before.
        const bool reversal = lastForward_ && *lastForward_ != (forward != 0);
        const double dead = std::min(length, sim_.TrueDeadTime(speed));
        // Travel is what remains after dead time and slack. For example, a 100 ms reversing run
        // with 30 ms dead time and 40 ms slack leaves 30 ms. A 20 ms run gives dead 20 and slack
        // 0.
        const double slack = reversal ? std::min(length - dead, sim_.TrueSlack(speed)) : 0.0;
        (t.parts.runs == 0 ? t.parts.firstRun : t.parts.extraRuns) += length - dead - slack;
        t.parts.dead += dead;
        t.parts.reversals += slack;
        running += length;
        ++t.parts.runs;
        lastForward_ = forward != 0;
    }
    // For example, 1000 ms elapsed with runs of 300 and 100 ms gives 600 ms with the motor off.
    t.parts.motorOff = elapsedMs - running;
    return t;
}

QString timesFields(const TargetTimes &t)
{
    // These are the nine fields, in the order timesFrom reads them back.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(t.ms, 0, 'f', 3)
        .arg(t.idealMs, 0, 'f', 3)
        .arg(t.idealRuns)
        .arg(t.parts.firstRun, 0, 'f', 3)
        .arg(t.parts.extraRuns, 0, 'f', 3)
        .arg(t.parts.dead, 0, 'f', 3)
        .arg(t.parts.reversals, 0, 'f', 3)
        .arg(t.parts.motorOff, 0, 'f', 3)
        .arg(t.parts.runs);
}

TargetTimes timesFrom(const QList<QByteArray> &f)
{
    // A line with too few fields yields an all-zero TargetTimes.
    if (f.size() < kTimesFields)
        return {};
    return {f[0].toDouble(),
            f[1].toDouble(),
            f[2].toInt(),
            {f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[7].toDouble(), f[8].toInt()}};
}

void printTrueIdeal(QTextStream &out, const QString &profileKey, const QString &method,
                    const QList<TargetTimes> &targets)
{
    const QList<double> over = field(targets, timeOver);
    // The core's positioner has the line a script reads; the window's go-to
    // (the same positioner after a reading of its own) one that differs.
    const QString what = method == u"core" ? QStringLiteral("time over the true ideal")
                                           : QStringLiteral("%1 go-to over the true ideal").arg(method);
    out << QStringLiteral("%1, %2 profile: median %3, p95 %4\n")
               .arg(what, profileKey)
               .arg(median(over), 0, 'f', 2)
               .arg(percentile(over, 0.95), 0, 'f', 2);
}

void printTimeParts(QTextStream &out, const QString &profileKey, const QString &method,
                    const QList<TargetTimes> &targets)
{
    if (targets.isEmpty())
        return;
    QList<TargetTimes> slowest = targets;
    // The targets are sorted by time over the ideal, worst first.
    std::sort(slowest.begin(), slowest.end(),
              [](const TargetTimes &a, const TargetTimes &b) { return timeOver(a) > timeOver(b); });
    // Keeps the worst twentieth, at least one: 50 targets keep 2, and 10 targets keep 1.
    slowest = slowest.mid(0, std::max<qsizetype>(1, targets.size() / 20));
    printPartsRow(out, profileKey, method, QStringLiteral("slowest"), slowest);
    // The profile and method are left blank so the "all" row reads as part of the row above.
    printPartsRow(out, QString(), QString(), QStringLiteral("all"), targets);
}

} // namespace bench
