// One of the project's programs run by a test as a child process, against
// the simulated focuser, in a scratch folder of its own: its settings
// ($XDG_CONFIG_HOME), its state, a runtime folder the user's alone (as a
// real one is), an adapter lock of its own, and the simulator's state and
// call log. A crash the
// test causes leaves no core file behind. The child still running when the
// test lets go of it is asked to end, then killed. Only QtCore.
#pragma once

#include "support/SimCallLog.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>

class ChildProcess {
public:
    // How the child is first asked to end, before it is killed.
    enum class Ending {
        CloseInput, // its standard input closed, as a server that goes away does
        Terminate,  // SIGTERM, as a user's system does
        Kill,       // no asking
    };

    explicit ChildProcess(Ending ending);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool isValid() const { return scratch_.isValid(); }
    // A path in the scratch folder.
    QString filePath(const QString &name) const { return scratch_.filePath(name); }
    // The environment of the next start; changes apply from then on.
    const QProcessEnvironment &environment() const { return environment_; }
    void setEnvironment(const QString &name, const QString &value);
    void removeEnvironment(const QString &name);

    // Starts the program with this environment; `inChild` runs in the child
    // before the program does (a standard output of the test's own, say).
    void start(const QString &program, const QStringList &arguments, const std::function<void()> &inChild = {});
    // Asks the child to end as set, waits, then kills it; nothing when it is
    // not running.
    void stop();
    QProcess &process() { return process_; }

    QString simLogPath() const { return filePath(QStringLiteral("sim.log")); }
    QList<SimCall> simCalls() const { return readSimCallLog(simLogPath()); }
    qint64 simLogSize() const;
    // Waits until the simulator's log shows the motor running, up to
    // timeoutMs; from `fromByte` of the log on (its simLogSize() before the
    // move), so that a long log's beginning is not read while the test times
    // the motor. `meanwhile` runs between looks (to keep the child's output
    // flowing, say).
    bool waitForMotorOn(int timeoutMs, qint64 fromByte = 0, const std::function<void()> &meanwhile = {}) const;

private:
    Ending ending_;
    QTemporaryDir scratch_;
    QProcessEnvironment environment_;
    QProcess process_;
};
