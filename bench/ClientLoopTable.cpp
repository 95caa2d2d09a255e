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
// The simulated focuser's defaults: the walk's start, and the rate and dead
// time of the old ideal.
const zelcorsim::Parameters kSimulator;
// A step is the micrometer's last digit, a ten-thousandth of a unit.
constexpr double kStepsPerUnit = 1e4;
using clientloop::kLoopLimitMs;

// The go-to table's profiles that the goal names, and the noisiest one.
struct LoopProfile {
    const char *key; // as the go-to table's profiles have it
    const char *name;
    SimulatorLibrary::Parameters parameters;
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
    const std::unique_ptr<LoopClient> client = table.start(profile.parameters);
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
    const LoopProfile profiles[] = {{"default", "default", {}},
                                    {"noise", "noise +-1 digit", {{"ZELCOR_SIM_NOISE", "1"}}},
                                    {"directions", "rates 15 % apart", {{"ZELCOR_SIM_REVERSE_FACTOR", "0.85"}}},
                                    {"noise3", "noise +-3 digits", {{"ZELCOR_SIM_NOISE", "3"}}}};
    // One line a script reads per profile, as the go-to table prints them,
    // after the table: "Alpaca client loop over the true ideal, ...".
    QStringList scripted;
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
        // The truth of the server's simulated focuser, from this process's
        // own one made the same.
        sim.configure(profile.parameters);
        const LoopFigures f = runProfile(table, profile, targets, focuserTruth(sim, 0));
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QLatin1String(profile.name), -20)
                   .arg(QStringLiteral("%1/%2").arg(f.ended).arg(f.targets), 9)
                   .arg(median(f.overIdeal), 12, 'f', 2)
                   .arg(percentile(f.overIdeal, 0.95), 8, 'f', 2)
                   .arg(median(f.overTrueIdeal), 11, 'f', 2)
                   .arg(percentile(f.overTrueIdeal, 0.95), 8, 'f', 2)
                   .arg(maximum(f.moves), 10, 'f', 0);
        out.flush();
        scripted << QStringLiteral("%1 over the true ideal, %2 profile: median %3, p95 %4\n")
                        .arg(table.title.section(u':', 0, 0), QLatin1String(profile.key))
                        .arg(median(f.overTrueIdeal), 0, 'f', 2)
                        .arg(percentile(f.overTrueIdeal, 0.95), 0, 'f', 2);
    }
    out << QStringLiteral("(the goal: every target ends. The client %3.\n"
                          "Time: from the first %1 to %2 equal to the target, over the ideal, distance / rate + one "
                          "dead time\n"
                          "at full speed, and over the true ideal as the go-to table has it, with no slack counted; "
                          "the loop\n"
                          "gives up after a minute)\n\n")
               .arg(table.command, table.position, table.waits);
    out << scripted.join(QString()) << '\n';
    out.flush();
}

} // namespace bench
