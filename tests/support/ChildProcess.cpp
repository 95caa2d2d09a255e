#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/resource.h>

namespace {
// How long the child has to end when asked, and then when killed.
constexpr int kEndingMs = 3000;
} // namespace

ChildProcess::ChildProcess(Ending ending) : ending_(ending), environment_(QProcessEnvironment::systemEnvironment())
{
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
    environment_.insert(QStringLiteral("XDG_STATE_HOME"), filePath(QStringLiteral("state")));
    // A runtime folder the user's alone, as a real one is.
    QDir(scratch_.path()).mkdir(QStringLiteral("run"));
    QFile::setPermissions(filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), filePath(QStringLiteral("run")));
    // Each child has an adapter lock of its own, unless the test shares one.
    environment_.insert(QStringLiteral("NELVARIS_ADAPTER_LOCK"), scratch_.path());
    environment_.insert(QStringLiteral("ZELCOR_SIM_STATE"), filePath(QStringLiteral("sim.state")));
    environment_.insert(QStringLiteral("ZELCOR_SIM_LOG"), simLogPath());
}

ChildProcess::~ChildProcess()
{
    stop();
}

void ChildProcess::setEnvironment(const QString &name, const QString &value)
{
    environment_.insert(name, value);
}

void ChildProcess::removeEnvironment(const QString &name)
{
    environment_.remove(name);
}

void ChildProcess::start(const QString &program, const QStringList &arguments, const std::function<void()> &inChild)
{
    process_.setProcessEnvironment(environment_);
    process_.setChildProcessModifier([inChild] {
        if (inChild)
            inChild();
        // The crashes some tests cause leave no core file behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    process_.start(program, arguments);
}

void ChildProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    switch (ending_) {
    case Ending::CloseInput:
        process_.closeWriteChannel();
        break;
    case Ending::Terminate:
        process_.terminate();
        break;
    case Ending::Kill:
        break;
    }
    if (ending_ == Ending::Kill || !process_.waitForFinished(kEndingMs)) {
        process_.kill();
        process_.waitForFinished(kEndingMs);
    }
}

qint64 ChildProcess::simLogSize() const
{
    return QFileInfo(simLogPath()).size();
}

bool ChildProcess::waitForMotorOn(int timeoutMs, qint64 fromByte, const std::function<void()> &meanwhile) const
{
    // Only what the log gains is read while waiting: the whole of a long log
    // would take longer to read than the wait is meant to resolve.
    QFile log(simLogPath());
    const QDeadlineTimer deadline(timeoutMs);
    while (!log.open(QIODevice::ReadOnly)) {
        if (deadline.hasExpired())
            return false;
        if (meanwhile)
            meanwhile();
        QThread::msleep(1);
    }
    log.seek(fromByte);
    bool running = false;
    QByteArray partial;
    while (true) {
        partial += log.readAll();
        qsizetype end = 0;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QByteArray line = partial.left(end);
            partial.remove(0, end + 1);
            if (line.contains(" Zelcor_FocuserForward") || line.contains(" Zelcor_FocuserReverse"))
                running = true;
            else if (line.contains(" Zelcor_FocuserOff") || line.contains(" Zelcor_Reset")
                     || line.contains(" Zelcor_Close"))
                running = false;
        }
        if (running)
            return true;
        if (deadline.hasExpired())
            return false;
        if (meanwhile)
            meanwhile();
        QThread::usleep(200);
    }
}
