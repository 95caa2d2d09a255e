// The imaging programs' loop over Alpaca: Move to a target, poll IsMoving
// until False, repeat until Position equals the target, giving up after a
// minute; over a walk of random targets on the plain simulated focuser and
// on ones whose readings scatter by one and three digits. How many targets
// end, and each one's time over the ideal one.
#include "Benchmarks.h"
#include "Stats.h"
#include "Targets.h"

#include "ServerProcess.h"
#include "simulator/SimParameters.h"
#include "support/ClientLoopTargets.h"
#include "support/TrueModel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cmath>

namespace bench {

namespace {
// The simulated focuser as the server's child runs it: its defaults, with
// only its noise set.
const zelcorsim::Parameters kSimulator;
// A step is the micrometer's last digit, a ten-thousandth of a unit.
constexpr double kStepsPerUnit = 1e4;
using clientloop::kLoopLimitMs;

struct LoopProfile {
    const char *name;
    const char *noise;
};

struct LoopFigures {
    int ended = 0;
    int targets = 0;
    QList<double> overIdeal;
    QList<double> overTrueIdeal;
    QList<double> moves;
};

// One target: the Moves it took, or nothing when it did not end in time.
std::optional<int> clientLoop(ServerProcess &server, int target)
{
    const QDeadlineTimer deadline(kLoopLimitMs);
    for (int moves = 1; !deadline.hasExpired(); ++moves) {
        const Reply reply = server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target));
        if (reply.errorNumber() != 0 || !server.waitUntilStill(int(deadline.remainingTime())))
            return std::nullopt;
        if (server.position() == target)
            return moves;
    }
    return std::nullopt;
}

// `truth`: the server's simulated focuser as this process's own one, with
// the same parameters, knows it.
LoopFigures runProfile(const LoopProfile &profile, int count, const trueideal::FocuserTruth &truth)
{
    LoopFigures figures;
    qputenv("ZELCOR_SIM_NOISE", profile.noise);
    ServerProcess server;
    qunsetenv("ZELCOR_SIM_NOISE");
    std::optional<int> from = server.start() && server.connect() ? server.position() : std::nullopt;
    // The first move calibrates; it is not counted.
    if (!from || !server.moveTo(*from + 100, 30000))
        return figures;
    from = server.position();
    const double stepsPerMs = kSimulator.ratePerMs * kStepsPerUnit; // at full speed
    for (const double reading : targetWalk(count, kSimulator.startPosition)) {
        const int target = int(std::lround(reading * kStepsPerUnit));
        const double idealMs = std::abs(target - from.value_or(target)) / stepsPerMs + kSimulator.deadMs;
        // The direction of the run before is not known here: no slack.
        const double trueIdealMs = trueideal::idealMove(truth, from.value_or(target) / kStepsPerUnit, reading,
                                                        focuser::Direction::Forward, std::nullopt)
                                       .ms;
        QElapsedTimer timer;
        timer.start();
        const std::optional<int> moves = clientLoop(server, target);
        ++figures.targets;
        if (moves) {
            ++figures.ended;
            figures.overIdeal.append(double(timer.elapsed()) / idealMs);
            figures.overTrueIdeal.append(double(timer.elapsed()) / trueIdealMs);
            figures.moves.append(*moves);
        }
        from = server.position();
    }
    return figures;
}
} // namespace

void alpacaClientLoop(QTextStream &out, int targets, SimulatorLibrary &sim)
{
    sim.configure();
    const trueideal::FocuserTruth truth = focuserTruth(sim, 0);
    const LoopProfile profiles[] = {{"default", "0"}, {"noise +-1 digit", "1"}, {"noise +-3 digits", "3"}};
    out << QStringLiteral(
               "Alpaca client loop: Move, poll IsMoving, repeat until Position equals the target (%1 targets "
               "per focuser)\n")
               .arg(targets)
        << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(QString(), -20)
               .arg(QStringLiteral("ended"), 9)
               .arg(QStringLiteral("x ideal p50"), 12)
               .arg(QStringLiteral("p95"), 8)
               .arg(QStringLiteral("x true p50"), 11)
               .arg(QStringLiteral("p95"), 8)
               .arg(QStringLiteral("Moves max"), 10);
    out.flush();
    for (const LoopProfile &profile : profiles) {
        const LoopFigures f = runProfile(profile, targets, truth);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QLatin1String(profile.name), -20)
                   .arg(QStringLiteral("%1/%2").arg(f.ended).arg(f.targets), 9)
                   .arg(median(f.overIdeal), 12, 'f', 2)
                   .arg(percentile(f.overIdeal, 0.95), 8, 'f', 2)
                   .arg(median(f.overTrueIdeal), 11, 'f', 2)
                   .arg(percentile(f.overTrueIdeal, 0.95), 8, 'f', 2)
                   .arg(maximum(f.moves), 10, 'f', 0);
        out.flush();
    }
    out << "(the goal: every target ends. Time: from the first Move to Position equal to the target, over the ideal,\n"
           "distance / rate + one dead time at full speed, and over the true ideal as the go-to table has it, with\n"
           "no slack counted; the loop gives up after a minute)\n\n";
    out.flush();
}

} // namespace bench
