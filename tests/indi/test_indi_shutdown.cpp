// However the driver's work ends while the motor runs - a client's
// disconnect, any signal that ends a process, a crash, the INDI server
// closing the driver's standard input or its standard output - the
// simulator's call log ends with the motor switched off, soon after; an
// orderly end (a crash signal sent from outside too) closes the adapter, a
// crash keeps its exit status. A signal
// that stops the driver (Ctrl-Z) switches the motor off before it stops;
// continued, the focuser stands still and the move says it was interrupted.
#include "DriverProcess.h"
#include "support/SignalCases.h"

#include <QTest>

#include <csignal>

namespace {
enum class Ending { Disconnect, Signal, Crash, CrashInside, InputClosed, OutputClosed };
using Settings = QList<std::pair<QString, QString>>;

} // namespace
Q_DECLARE_METATYPE(Ending)

class TestIndiShutdown : public QObject {
    Q_OBJECT

private slots:
    void theMotorIsOffWhenTheDriverStops_data();
    void theMotorIsOffWhenTheDriverStops();
    void aStoppedDriverLeavesTheMotorOff_data();
    void aStoppedDriverLeavesTheMotorOff();

private:
    // A driver connected to the simulated focuser, running a timed move far
    // longer than the test: only the ending can stop it.
    bool startLongMove(DriverProcess &driver);
};

bool TestIndiShutdown::startLongMove(DriverProcess &driver)
{
    if (!driver.start() || !driver.connectSimulated())
        return false;
    driver.newSwitch(QStringLiteral("FOCUS_MOTION"), QStringLiteral("FOCUS_OUTWARD"));
    driver.newNumber(QStringLiteral("FOCUS_TIMER"), {{QStringLiteral("FOCUS_TIMER_VALUE"), 30000}});
    return driver.waitForMotorOn();
}

void TestIndiShutdown::theMotorIsOffWhenTheDriverStops_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("signal");
    QTest::addColumn<Settings>("environment");
    QTest::addRow("disconnect") << Ending::Disconnect << 0 << Settings{};
    for (const SignalCase &s : endingSignals())
        QTest::addRow("%s", s.name.constData()) << Ending::Signal << s.number << Settings{};
    for (const CrashCase &c : crashCases())
        QTest::addRow("%s", c.row.constData())
            << (c.inside ? Ending::CrashInside : Ending::Crash) << c.number << c.environment;
    QTest::addRow("standard input closed") << Ending::InputClosed << 0 << Settings{};
    QTest::addRow("standard output closed") << Ending::OutputClosed << 0 << Settings{};
}

void TestIndiShutdown::theMotorIsOffWhenTheDriverStops()
{
    QFETCH(Ending, ending);
    QFETCH(int, signal);
    QFETCH(Settings, environment);
    DriverProcess driver(environment);
    QVERIFY2(startLongMove(driver), "the motor never started");

    switch (ending) {
    case Ending::Disconnect: {
        const qsizetype from = driver.mark();
        driver.newSwitch(QStringLiteral("CONNECTION"), QStringLiteral("DISCONNECT"));
        const auto disconnected = driver.waitFor(
            [](const IndiMessage &m) {
                return m.name() == QLatin1String("CONNECTION") && m.onSwitch() == QLatin1String("DISCONNECT");
            },
            from);
        QVERIFY(disconnected);
        QCOMPARE(driver.process().state(), QProcess::Running);
        break;
    }
    case Ending::Signal:
    case Ending::Crash:
        QCOMPARE(::kill(pid_t(driver.process().processId()), signal), 0);
        [[fallthrough]];
    case Ending::CrashInside:
        QVERIFY(driver.waitForExit());
        // Ended by the signal itself, as without a handler.
        QCOMPARE(driver.process().exitStatus(), QProcess::CrashExit);
        QCOMPARE(driver.process().exitCode(), signal);
        break;
    case Ending::InputClosed:
        driver.process().closeWriteChannel();
        QVERIFY(driver.waitForExit());
        // libindi ends the driver with exit(1) at the end of its input.
        QVERIFY2(driver.process().exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("ended by signal %1").arg(driver.process().exitCode())));
        QCOMPARE(driver.process().exitCode(), 1);
        break;
    case Ending::OutputClosed:
        // The driver sees the hang-up at once (test_indi_input: even with
        // nothing to write for a minute).
        driver.closeOutput();
        QVERIFY(driver.waitForExit());
        break;
    }

    const QList<SimCall> calls = driver.simCalls();
    QVERIFY2(endsWithMotorOff(calls), "the motor was left running");
    const MotorRun run = motorRuns(calls).last();
    QVERIFY2(*run.offMs - run.onMs < 5000,
             qPrintable(QStringLiteral("the motor ran %1 ms").arg(*run.offMs - run.onMs)));
    // A crash sends the off command alone: nothing else is safe there. One
    // sent from outside is no fault of the driver's: it ends in order.
    if (ending == Ending::CrashInside)
        QCOMPARE(calls.last().name, QStringLiteral("Zelcor_FocuserOff"));
    else
        QCOMPARE(calls.last().name, QStringLiteral("Zelcor_Close"));
}

void TestIndiShutdown::aStoppedDriverLeavesTheMotorOff_data()
{
    addStopSignalRows("signal");
}

void TestIndiShutdown::aStoppedDriverLeavesTheMotorOff()
{
    QFETCH(int, signal);
    DriverProcess driver;
    QVERIFY2(startLongMove(driver), "the motor never started");
    const pid_t pid = pid_t(driver.process().processId());
    const qsizetype from = driver.mark();

    QCOMPARE(::kill(pid, signal), 0);
    QVERIFY2(waitForStopState(pid, true), "the driver did not stop");
    QVERIFY2(endsWithMotorOff(driver.simCalls()), "the motor runs while the driver is stopped");
    const qsizetype callsWhileStopped = driver.simCalls().size();

    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(waitForStopState(pid, false));
    const auto end = driver.waitForEnd(QStringLiteral("FOCUS_TIMER"), from, 5000);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Alert"));
    QVERIFY2(end->text().contains(QLatin1String("Interrupted")), qPrintable(end->text()));
    driver.readFor(300);
    const QList<SimCall> calls = driver.simCalls();
    QVERIFY2(motorRuns(calls.mid(callsWhileStopped)).isEmpty(), "the move went on after the driver was continued");
    QVERIFY(endsWithMotorOff(calls));
    QCOMPARE(driver.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestIndiShutdown)
#include "test_indi_shutdown.moc"
