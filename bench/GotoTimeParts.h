// Each go-to of the go-to table against its true ideal (tests/support/
// TrueIdeal.h), and where its time went: the child process works both out
// per target, the parent prints, per profile, the time over the true ideal
// and the break-down of the slowest targets.
#pragma once

#include <QList>
#include <QString>
#include <QTextStream>

#include <optional>

class SimulatorLibrary;

namespace bench {

// One go-to's time, in ms, in the parts that add up to it: the travel of its
// first run, that of its later runs, the dead time of every run and the
// slack of those that reversed (the true ones, the jitter counted as travel)
// and the time the motor stood (readings, settling, planning).
struct TimeParts {
    double firstRun = 0;
    double extraRuns = 0;
    double dead = 0;
    double reversals = 0;
    double motorOff = 0;
    int runs = 0;
};

// One target as the child prints it and the parent reads it.
struct TargetTimes {
    double ms = 0;
    double idealMs = 0;
    int idealRuns = 0;
    TimeParts parts;
};

// The child's side, around each target: the ideal from where the focuser
// stands, then (with the simulator's motor log cleared before the move)
// the parts of the move's time.
class GotoClock {
public:
    explicit GotoClock(SimulatorLibrary &sim);
    // Before the move: the ideal from here to `target`.
    void before(double target);
    // After it: the parts of `elapsedMs`, from the motor log.
    TargetTimes after(double elapsedMs);

private:
    SimulatorLibrary &sim_;
    double readMs_;
    std::optional<bool> lastForward_; // the last run's direction, once seen
    TargetTimes now_;
};

// The fields a child appends to its target line, and their parse.
QString timesFields(const TargetTimes &t);
constexpr int kTimesFields = 9;
TargetTimes timesFrom(const QList<QByteArray> &fields);

// The line a script reads, for one method on one profile
// ("time over the true ideal, default profile: median M, p95 P"), and the
// break-down of the slowest 5 % of its targets by time over the true ideal
// beside that of all its targets.
void printTrueIdeal(QTextStream &out, const QString &profileKey, const QString &method,
                    const QList<TargetTimes> &targets);
void printTimeParts(QTextStream &out, const QString &profileKey, const QString &method,
                    const QList<TargetTimes> &targets);

} // namespace bench
