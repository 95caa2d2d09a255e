/*
 * Compares the focuser core's positioner with the window's go-to on simulated focuser profiles.
 * The parent starts one child process of this executable per profile and method, all at once, each
 * with its own simulator state, configuration, state directory and adapter lock. A child runs
 * windowGotoChild or coreGotoChild. It prints space-separated "calibration" and "target" lines on
 * standard output and its log on standard error. The parent waits for the children in start order,
 * parses their lines into MethodRows and prints the main table, then the true-ideal and time-part
 * tables, then the calibration errors.
 */
#include "Benchmarks.h"

#include "BenchWindow.h"
#include "GotoTimeParts.h"
#include "Profiles.h"
#include "Stats.h"
#include "Targets.h"
#include "focuser/Focuser.h"
#include "focuser/ModelText.h"
#include "history/CoreRecords.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

namespace bench {
namespace {
// The same targets for both methods.
constexpr int kTargets = 200;
using focuser::kFullSpeed;
// A child still running after fifteen minutes is not killed; the parent reads whatever lines it
// has printed by then.
constexpr int kChildTimeoutMs = 15 * 60 * 1000;
const QString kDone = QStringLiteral("Done");
const QString kGaveUp = QStringLiteral("Gave up after 32 tries");
const QString kNotMoving = QStringLiteral("Focuser is not moving!");
// The window's go-to says "Done" within one digit of the target.
constexpr long long kWindowTolerance = 1;
// "Done (the tolerance was widened to 2 digits: ...)": the window's arrival
// on a micrometer too noisy for its last digit.
const QString kWidenedDone = QStringLiteral("Done (the tolerance was widened to ");

// One target's line on a child's standard output. `tolerance`: the digits
// the move counts as arrived, as its result states.
void printTarget(SimulatorLibrary &sim, double start, double target, int passes, const TargetTimes &times,
                 const QString &outcome, long long tolerance = 1)
{
    // Positions become whole digits, ten-thousandths of a unit: 5.1235 shown against 5.1233 wanted
    // gives 51235 and 51233, an error of 2.
    const long long shown = std::llround(sim.Position() * 1e4);
    const long long wanted = std::llround(target * 1e4);
    const long long error = std::llabs(shown - wanted);
    // Distance over the true full-speed rate in the move's direction (1 when the target lies above
    // the start), plus one dead time. For example, 0.2 units at 0.0002 units/ms with a 40 ms dead
    // time gives 1040 ms.
    const double ideal =
        std::fabs(target - start) / sim.TrueRateIn(kFullSpeed, target > start ? 1 : 0) + sim.TrueDeadTime(kFullSpeed);
    // The fields are: arrived within tolerance, exact, passes, time over the ideal, error,
    // outcome, tolerance, then the timing fields. parse accepts only lines of exactly 8 +
    // kTimesFields words, so every field must be one word.
    std::printf("target %d %d %d %.4f %lld %s %lld %s\n", error <= tolerance ? 1 : 0, error == 0 ? 1 : 0, passes,
                times.ms / ideal, error, qPrintable(outcome), tolerance, qPrintable(timesFields(times)));
    std::fflush(stdout);
}

// How the window's go-to ended, by the message it showed.
QString windowOutcome(const QStringList &messages)
{
    if (messages.contains(kGaveUp))
        return QStringLiteral("gave-up");
    if (messages.contains(kNotMoving))
        return QStringLiteral("not-moving");
    // A widened "Done" counts only when it is the only message shown.
    if (messages.contains(kDone) || (messages.size() == 1 && messages.first().startsWith(kWidenedDone)))
        return QStringLiteral("done");
    return QStringLiteral("other");
}

// Messages the table does not show, on standard error: the child's log,
// for a run of one child by hand.
void logMessages(const QString &when, const QStringList &messages)
{
    for (const QString &m : messages)
        std::fprintf(stderr, "%s: %s\n", qPrintable(when), qPrintable(QString(m).replace(u'\n', u' ')));
}

// The history's name of the outcome as one word ("gave-up"): the child's
// lines are read back word by word.
QString outcomeName(focuser::Outcome o)
{
    // Spaces become hyphens, so the outcome stays one word in the target line, as parse's word
    // count requires.
    return history::outcomeName(o).replace(QLatin1Char(' '), QLatin1Char('-'));
}

void printCalibration(SimulatorLibrary &sim, const focuser::MotionModel &model)
{
    // Prints one line per speed and direction: the model's rate and dead-time errors as
    // percentages of the truth, and its slack and coast errors in ms. For example, a found rate of
    // 0.102 against a true 0.1 prints 2.0000.
    for (const focuser::SpeedModel &s : model.speeds) {
        for (bool forward : {true, false}) {
            const focuser::Motion &m = forward ? s.forward : s.reverse;
            const double rate = sim.TrueRateIn(s.speed, forward ? 1 : 0);
            const double dead = sim.TrueDeadTime(s.speed);
            std::printf("calibration %d %d %.4f %.4f %.3f %.3f\n", s.speed, forward ? 1 : 0,
                        (m.ratePerMs - rate) / rate * 100, (m.deadMs - dead) / dead * 100,
                        m.slackMs - sim.TrueSlack(s.speed), m.coastMs - sim.TrueCoastMs());
        }
    }
    std::fflush(stdout);
}

// --- The parent's side ---

struct MethodRows {
    // Each parsed target line adds one entry to each list. targets counts those lines, arrived and
    // exact sum their flags, and outcomes counts each outcome word.
    QList<double> passes, multiples, trueMultiples, errors, tolerances;
    QList<TargetTimes> times;
    int targets = 0, arrived = 0, exact = 0;
    QMap<QString, int> outcomes;
    QList<QList<double>> calibration; // speed, forward, rate %, dead %, slack ms, coast ms
};

MethodRows parse(const QByteArray &output)
{
    MethodRows rows;
    // Lines with a different word count or first word are skipped, including a partial last line
    // from a child that timed out.
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 8 + kTimesFields && f[0] == "target") {
            ++rows.targets;
            rows.arrived += f[1].toInt();
            rows.exact += f[2].toInt();
            rows.passes << f[3].toDouble();
            rows.multiples << f[4].toDouble();
            rows.errors << f[5].toDouble();
            ++rows.outcomes[QString::fromLatin1(f[6])];
            rows.tolerances << f[7].toDouble();
            rows.times << timesFrom(f.mid(8));
            // The time over the true ideal is taken from the timing fields alone, as ms over
            // idealMs.
            rows.trueMultiples << rows.times.last().ms / rows.times.last().idealMs;
        } else if (f.size() == 7 && f[0] == "calibration") {
            QList<double> values;
            for (int i = 1; i < 7; ++i)
                values << f[i].toDouble();
            rows.calibration << values;
        }
    }
    return rows;
}

// A running child, and the profile and method that label its row.
struct Child {
    const Profile *profile;
    QString method;
    std::unique_ptr<QProcess> process;
};

std::unique_ptr<QProcess> startChild(const QTemporaryDir &scratch, const Profile &profile, const QString &method,
                                     int targets)
{
    // The tag is the method, a hyphen and the profile key. Every scratch path below is built from
    // it, so no two children share a simulator state file, a configuration, a state directory or
    // an adapter lock.
    const QString tag = method + QLatin1Char('-') + profile.key;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELCOR_SIM_STATE"), scratch.filePath(tag + QStringLiteral(".state")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(tag + QStringLiteral("/config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(tag + QStringLiteral("/state")));
    // Each child drives a simulated focuser of its own: its own adapter lock.
    env.insert(QStringLiteral("NELVARIS_ADAPTER_LOCK"), scratch.filePath(tag));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Each child's standard error goes to a log file in the scratch directory, which QTemporaryDir
    // deletes when gotoComparison returns.
    process->setStandardErrorFile(scratch.filePath(tag + QStringLiteral(".log")));
    // These are the flags that start this executable in its child mode for one method, profile and
    // target count.
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--goto"), method, QStringLiteral("--profile"), profile.key,
                    QStringLiteral("--targets"), QString::number(targets)});
    return process;
}

QString share(int part, int whole)
{
    // A percentage with one decimal, or "-" when there were no targets: 47 of 200 gives "23.5 %".
    return whole ? QStringLiteral("%1 %").arg(100.0 * part / whole, 0, 'f', 1) : QStringLiteral("-");
}

QString pair(const QList<double> &values, int decimals)
{
    // The median and 95th percentile, written as "med / p95".
    return QStringLiteral("%1 / %2")
        .arg(median(values), 0, 'f', decimals)
        .arg(percentile(values, 0.95), 0, 'f', decimals);
}

void printRow(QTextStream &out, const QString &profile, const QString &method, const MethodRows &r)
{
    QStringList others;
    // Every outcome word other than "arrived" and "done" is listed with its count, in the map's
    // key order.
    for (auto it = r.outcomes.cbegin(); it != r.outcomes.cend(); ++it) {
        if (it.key() != u"arrived" && it.key() != u"done")
            others << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9 %10  %11\n")
               .arg(profile, -22)
               .arg(method, -7)
               .arg(r.targets, 7)
               .arg(maximum(r.tolerances), 4, 'f', 0)
               .arg(share(r.arrived, r.targets), 9)
               .arg(share(r.exact, r.targets), 8)
               .arg(pair(r.passes, 0), 9)
               .arg(pair(r.multiples, 2), 13)
               .arg(pair(r.trueMultiples, 2), 13)
               .arg(percentile(r.errors, 0.95), 8, 'f', 0)
               .arg(others.join(u", "));
}

// The lines a script reads, then where the time of the slowest targets went.
void printTrueIdeals(QTextStream &out, const QList<std::pair<const Child *, MethodRows>> &runs)
{
    out << "\nTime over the true ideal: the best time any controller could reach with a perfect model of the\n"
           "simulated focuser (the fastest runs that end within half a digit, the last one from below, with\n"
           "a reading before and one after the run-down)\n";
    for (const auto &[child, rows] : runs)
        printTrueIdeal(out, child->profile->key, child->method, rows.times);
    out << "\nWhere the time goes, ms, mean per target: of the slowest 5 % by time over the true ideal, and\n"
           "of all. Travel of the first run and of the later ones, dead time and reversal slack of all runs\n"
           "(true values; a jitter counts as travel), and the time the motor stood (readings, settling);\n"
           "ideal and its runs, time and its runs\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13\n")
               .arg(QStringLiteral("profile"), -11)
               .arg(QStringLiteral("method"), -7)
               .arg(QStringLiteral("targets"), -13)
               .arg(QStringLiteral("x true"), 6)
               .arg(QStringLiteral("ideal"), 6)
               .arg(QStringLiteral("runs"), 5)
               .arg(QStringLiteral("time"), 6)
               .arg(QStringLiteral("first"), 6)
               .arg(QStringLiteral("extra"), 6)
               .arg(QStringLiteral("dead"), 6)
               .arg(QStringLiteral("revers"), 6)
               .arg(QStringLiteral("off"), 6)
               .arg(QStringLiteral("runs"), 5);
    for (const auto &[child, rows] : runs)
        printTimeParts(out, child->profile->key, child->method, rows.times);
}

void printCalibrationTable(QTextStream &out, const QList<std::pair<const Child *, MethodRows>> &runs)
{
    out << "\nCalibration against the simulated focuser's true values (one calibration per run, before its\n"
           "targets; the window's at speeds 255 and 160, the core's at its own two): worst of both directions\n";
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("profile"), -22)
               .arg(QStringLiteral("method"), -7)
               .arg(QStringLiteral("speed"), 6)
               .arg(QStringLiteral("rate err %"), 11)
               .arg(QStringLiteral("dead err %"), 11)
               .arg(QStringLiteral("slack err ms"), 13)
               .arg(QStringLiteral("coast err ms"), 13);
    for (const auto &[child, rows] : runs) {
        // For each speed, keeps the largest absolute error across both directions, separately for
        // rate, dead time, slack and coast. For example, a rate error of 1.5 % one way and -2.0 %
        // the other gives 2.00.
        QMap<int, QList<double>> worst; // speed -> four maxima
        for (const QList<double> &c : rows.calibration) {
            QList<double> &w = worst[int(c[0])];
            if (w.isEmpty())
                w = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i)
                w[i] = std::max(w[i], std::fabs(c[2 + i]));
        }
        // A child that printed no calibration lines gets a single "calibration failed" row instead
        // of rows per speed.
        if (worst.isEmpty())
            out << QStringLiteral("  %1 %2 (calibration failed)\n")
                       .arg(child->profile->name, -22)
                       .arg(child->method, -7);
        for (auto it = worst.cbegin(); it != worst.cend(); ++it) {
            out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                       .arg(child->profile->name, -22)
                       .arg(child->method, -7)
                       .arg(it.key(), 6)
                       .arg(it.value()[0], 11, 'f', 2)
                       .arg(it.value()[1], 11, 'f', 2)
                       .arg(it.value()[2], 13, 'f', 2)
                       .arg(it.value()[3], 13, 'f', 2);
        }
    }
}
} // namespace

// The digits the window's "Done" promises: one, or what it says it widened
// the tolerance to.
long long windowTolerance(const QStringList &messages)
{
    // Anything other than a single widened "Done" means the default of one digit. Otherwise the
    // first word after the prefix is the tolerance: "2 digits: ..." gives 2, and the result is
    // never below one.
    if (messages.size() != 1 || !messages.first().startsWith(kWidenedDone))
        return kWindowTolerance;
    const QString rest = messages.first().mid(kWidenedDone.size());
    return std::max(kWindowTolerance, rest.section(u' ', 0, 0).toLongLong());
}

int windowGotoChild(SimulatorLibrary &sim, const Profile &profile, int targets)
{
    // The simulator is configured from the profile before the window is opened on it at the
    // profile's start.
    sim.configure(seeded(profile));
    BenchWindow w(sim, profile.start);
    // First, where the focuser stands: at an end stop too, where the core's
    // first move calibrates.
    if (w.window().positioning().Calibrate())
        printCalibration(sim, focuser::modelFromTexts(w.window().positioning().modelTexts()));
    logMessages(QStringLiteral("calibration"), w.takeMessages());
    w.ui().cboSP->setCurrentIndex(0);
    GotoClock clock(sim);
    for (double target : targetWalk(targets, profile.start)) {
        const double start = sim.Position();
        w.state().SetpointPos[1] = float(target);
        w.state().SetpointText[1] = QString::number(target, 'f', 4);
        // Clears the motor log, whose runs are the passes.
        clock.before(target);
        QElapsedTimer wall;
        wall.start();
        w.ui().cmdGotoSP->click();
        // The click's wall time, in ms, becomes the target's time in its target line.
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        const QStringList messages = w.takeMessages();
        const QString outcome = windowOutcome(messages);
        // Only endings that windowOutcome does not recognize are logged, together with every
        // message shown.
        if (outcome == u"other")
            logMessages(QStringLiteral("target %1").arg(target, 0, 'f', 4), messages);
        // For the window, passes are the motor runs in the simulator's log, which clock.before
        // cleared for this target.
        printTarget(sim, start, target, sim.MotorLogSize(), clock.after(ms), outcome, windowTolerance(messages));
    }
    return 0;
}

int coreGotoChild(SimulatorLibrary &sim, const Profile &profile, int targets)
{
    sim.configure(seeded(profile));
    sim.SetPosition(profile.start);
    focuser::Focuser core;
    // If the core cannot open the simulator, the child returns 1 without printing anything, and
    // its row shows zero targets and "-" shares.
    if (!core.open(sim.path().toStdString()))
        return 1;
    // Away from kStart the first move calibrates, where the focuser stands.
    const bool calibrateFirst = profile.start == kStart;
    if (calibrateFirst) {
        core.startCalibration();
        // Waits up to a minute for the calibration; the model printed is whatever the core holds
        // when the wait ends.
        core.waitIdle(60000);
        printCalibration(sim, core.motionModel());
    }
    GotoClock clock(sim);
    for (double target : targetWalk(targets, profile.start)) {
        const double start = sim.Position();
        clock.before(target);
        core.startMoveTo(target);
        // Waits up to two minutes per move; the target line then reports the core's last result.
        core.waitIdle(120000);
        const focuser::Result r = core.status().last;
        // The core's tolerance in units becomes whole digits, at least one: 0.0002 gives 2, and 0
        // gives 1.
        const long long tolerance = std::max(1LL, std::llround(r.tolerance * 1e4));
        printTarget(sim, start, target, r.passes, clock.after(r.elapsedMs), outcomeName(r.outcome), tolerance);
        // When the profile does not start at kStart, the model is printed after each target that
        // started at the profile's start, once the core reports itself calibrated.
        if (!calibrateFirst && core.status().calibrated && start == profile.start)
            printCalibration(sim, core.motionModel());
    }
    return 0;
}

void gotoComparison(QTextStream &out)
{
    // Every child's scratch files live under this directory, which is removed when the function
    // returns.
    QTemporaryDir scratch;
    std::vector<Child> children;
    for (const Profile &profile : profiles()) {
        // Every profile gets a core child; only profiles marked windowToo also get a window child,
        // started just before it.
        if (profile.windowToo)
            children.push_back(
                {&profile, QStringLiteral("window"), startChild(scratch, profile, QStringLiteral("window"), kTargets)});
        children.push_back(
            {&profile, QStringLiteral("core"), startChild(scratch, profile, QStringLiteral("core"), kTargets)});
    }
    out << QStringLiteral(
               "Go to a target: the focuser core's positioner through its facade on simulated focusers, a\n"
               "random walk of %1 targets %2 to %3 units apart (every run in a process of its own, all at\n"
               "once). The window's GoTo button runs the same positioner after a reading of its own; its row\n"
               "is shown only where it does something else: with its own settings (low speed 160, up to 32\n"
               "passes) on the plain focuser, and from an end stop, where it calibrates before its first\n"
               "target. Tol: the most digits a move counted as arrived: for the core, as its result\n"
               "states (one, more where it widened it for noisy readings); for the window, as its \"Done\"\n"
               "states (the same, said in the message). Arrived: the noise-free reading within that\n"
               "tolerance of the target; exact: equal to it. Passes: motor runs in the simulator's log for the window, "
               "the pulses its\n"
               "result counts for the core. Other ends: the window's by its message (\"Gave up after 32\n"
               "tries\", \"Focuser is not moving!\", any other), the core's by its result. The last profiles\n"
               "start at an end stop with no motion model (the window calibrates there first, the core's first\n"
               "move does) or read noisily. Time: the move's time over the ideal one, distance / rate + one\n"
               "dead time at full speed; and over the true ideal (below).\n")
               .arg(kTargets)
               .arg(kNearest)
               .arg(kFarthest);
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9 %10  %11\n")
               .arg(QStringLiteral("profile"), -22)
               .arg(QStringLiteral("method"), -7)
               .arg(QStringLiteral("targets"), 7)
               .arg(QStringLiteral("tol"), 4)
               .arg(QStringLiteral("arrived"), 9)
               .arg(QStringLiteral("exact"), 8)
               .arg(QStringLiteral("passes"), 9)
               .arg(QStringLiteral("time x ideal"), 13)
               .arg(QStringLiteral("x true ideal"), 13)
               .arg(QStringLiteral("err p95"), 8)
               .arg(QStringLiteral("other ends"));
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
               .arg(QString(), -22)
               .arg(QString(), -7)
               .arg(QString(), 7)
               .arg(QString(), 4)
               .arg(QString(), 9)
               .arg(QString(), 8)
               .arg(QStringLiteral("med / p95"), 9)
               .arg(QStringLiteral("med / p95"), 13)
               .arg(QStringLiteral("med / p95"), 13)
               .arg(QStringLiteral("digits"), 8);
    out.flush();
    QList<std::pair<const Child *, MethodRows>> calibrations;
    const Profile *shown = nullptr;
    for (Child &c : children) {
        // All children run at once, so waiting in start order costs about the slowest child's time
        // rather than the sum of their times.
        c.process->waitForFinished(kChildTimeoutMs);
        const MethodRows rows = parse(c.process->readAllStandardOutput());
        // The profile's name on its first row only.
        printRow(out, c.profile != shown ? c.profile->name : QString(), c.method, rows);
        shown = c.profile;
        // &c points into children, which is not resized after this, so the pointers stay valid for
        // the tables printed below.
        calibrations.append({&c, rows});
        out.flush();
    }
    printTrueIdeals(out, calibrations);
    printCalibrationTable(out, calibrations);
    out << "\n";
    out.flush();
}

} // namespace bench
