// Whatever signal ends the server while the motor runs - any that ends a
// process, a crash sent from outside (an orderly end, the adapter closed) or
// raised inside, on the core's own threads too (inside the adapter's own
// logging, or a stack overflow in a read or an off) - the simulator's log
// ends with the motor switched off, and the process ends by that signal. A
// signal that stops the server (Ctrl-Z) switches the motor off first;
// continued, the focuser stands still and IsMoving says so.
#include "ServerProcess.h"
#include "support/SignalCases.h"

#include <QTest>

#include <csignal>

namespace {
enum class Ending { Signal, Crash, CrashInside };
using Settings = QList<std::pair<QString, QString>>;

} // namespace
Q_DECLARE_METATYPE(Ending)

class TestAlpacaSignals : public QObject {
    Q_OBJECT

private slots:
    void theMotorIsOffWhenTheServerEnds_data();
    void theMotorIsOffWhenTheServerEnds();
    void aStoppedServerLeavesTheMotorOff_data();
    void aStoppedServerLeavesTheMotorOff();

private:
    // Connected and moving: with no motion model yet, the move calibrates
    // first, which runs the motor back and forth for some seconds.
    static bool startMove(ServerProcess &server)
    {
        return server.start() && server.connect()
               && server.put(QStringLiteral("move"), QStringLiteral("Position=60000")).errorNumber() == 0
               && server.waitForMotorOn();
    }
};

void TestAlpacaSignals::theMotorIsOffWhenTheServerEnds_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("signal");
    QTest::addColumn<Settings>("environment");
    for (const SignalCase &s : endingSignals())
        QTest::addRow("%s", s.name.constData()) << Ending::Signal << s.number << Settings{};
    for (const CrashCase &c : crashCases() + threadCrashCases())
        QTest::addRow("%s", c.row.constData())
            << (c.inside ? Ending::CrashInside : Ending::Crash) << c.number << c.environment;
}

void TestAlpacaSignals::theMotorIsOffWhenTheServerEnds()
{
    QFETCH(Ending, ending);
    QFETCH(int, signal);
    QFETCH(Settings, environment);
    ServerProcess server;
    for (const auto &[name, value] : environment)
        server.setEnvironment(name, value);
    QVERIFY2(startMove(server), "the motor never started");
    if (ending != Ending::CrashInside)
        QCOMPARE(::kill(pid_t(server.process().processId()), signal), 0);
    QVERIFY(server.waitForExit());
    // Ended by the signal, as without a handler, after the motor went off.
    QCOMPARE(server.process().exitStatus(), QProcess::CrashExit);
    QCOMPARE(server.process().exitCode(), signal);
    const QList<SimCall> calls = server.simCalls();
    QVERIFY2(endsWithMotorOff(calls), "the motor was left running");
    // A crash signal sent from outside is no fault of the server's: it ends
    // in order, the adapter closed.
    if (ending != Ending::CrashInside)
        QVERIFY(countCalls(calls, QStringLiteral("Zelcor_Close")) >= 1);
}

void TestAlpacaSignals::aStoppedServerLeavesTheMotorOff_data()
{
    addStopSignalRows("signal");
}

void TestAlpacaSignals::aStoppedServerLeavesTheMotorOff()
{
    QFETCH(int, signal);
    ServerProcess server;
    QVERIFY2(startMove(server), "the motor never started");
    const pid_t pid = pid_t(server.process().processId());
    QCOMPARE(::kill(pid, signal), 0);
    QVERIFY2(waitForStopState(pid, true), "the server did not stop");
    QVERIFY2(endsWithMotorOff(server.simCalls()), "the motor runs while the server is stopped");
    const qsizetype callsWhileStopped = server.simCalls().size();

    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(waitForStopState(pid, false));
    // The move's end, cut short, is told once the server runs again.
    QVERIFY(server.waitUntilStill(2000));
    QTest::qWait(300);
    const QList<SimCall> calls = server.simCalls();
    QVERIFY2(motorRuns(calls.mid(callsWhileStopped)).isEmpty(), "the move went on after the server was continued");
    QVERIFY(endsWithMotorOff(calls));
    QCOMPARE(server.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestAlpacaSignals)
#include "test_alpaca_signals.moc"
