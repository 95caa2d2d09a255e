#include "ClientLoopTable.h"
#include "Stats.h"
#include "Targets.h"

#include "simulator/SimParameters.h"
#include "support/ClientLoopTargets.h"
#include "support/TrueModel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cmath>

namespace bench {

namespace {
// The simulated focuser as the servers' children run it: its defaults, with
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

// One target: the moves it took, or nothing when it did not end in time.
std::optional<int> clientLoop(LoopClient &client, int target)
{
    const QDeadlineTimer deadline(kLoopLimitMs);
    for (int moves = 1; !deadline.hasExpired(); ++moves) {
        const std::optional<int> shown = client.move(target, int(deadline.remainingTime()));
        if (!shown)
            return std::nullopt;
        if (*shown == target)
            return moves;
    }
    return std::nullopt;
}

// `truth`: the server's simulated focuser as this process's own one, with
// the same parameters, knows it.
LoopFigures runProfile(const LoopTable &table, const LoopProfile &profile, int count,
                       const trueideal::FocuserTruth &truth)
{
    LoopFigures figures;
    const std::unique_ptr<LoopClient> client = table.start(profile.noise);
    std::optional<int> from = client ? client->position() : std::nullopt;
    if (!from)
        return figures;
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
        const std::optional<int> moves = clientLoop(*client, target);
        ++figures.targets;
        if (moves) {
            ++figures.ended;
            figures.overIdeal.append(double(timer.elapsed()) / idealMs);
            figures.overTrueIdeal.append(double(timer.elapsed()) / trueIdealMs);
            figures.moves.append(*moves);
        }
        from = client->position();
    }
    return figures;
}
} // namespace

void clientLoopTable(QTextStream &out, const LoopTable &table, int targets, SimulatorLibrary &sim)
{
    sim.configure();
    const trueideal::FocuserTruth truth = focuserTruth(sim, 0);
    const LoopProfile profiles[] = {{"default", "0"}, {"noise +-1 digit", "1"}, {"noise +-3 digits", "3"}};
    out << QStringLiteral("%1 (%2 targets per focuser)\n").arg(table.title).arg(targets)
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
        const LoopFigures f = runProfile(table, profile, targets, truth);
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
    out << QStringLiteral("(the goal: every target ends. Time: from the first %1 to %2 equal to the target,\n"
                          "over the ideal, distance / rate + one dead time at full speed, and over the true ideal as "
                          "the go-to\n"
                          "table has it, with no slack counted; the loop gives up after a minute)\n\n")
               .arg(table.command, table.position);
    out.flush();
}

} // namespace bench
