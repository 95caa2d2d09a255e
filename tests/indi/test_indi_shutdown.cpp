// However the driver's work ends while the motor runs - a client's
// disconnect, a signal that ends a process, the INDI server closing the
// driver's standard input or its standard output - the simulator's call log
// ends with the motor switched off, soon after, and the adapter closed.
#include "DriverProcess.h"

#include <QTest>

#include <csignal>

namespace {
enum class Ending { Disconnect, Signal, InputClosed, OutputClosed };
} // namespace
Q_DECLARE_METATYPE(Ending)

class TestIndiShutdown : public QObject {
    Q_OBJECT

private slots:
    void theMotorIsOffWhenTheDriverStops_data();
    void theMotorIsOffWhenTheDriverStops();
};

void TestIndiShutdown::theMotorIsOffWhenTheDriverStops_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("signal");
    QTest::addRow("disconnect") << Ending::Disconnect << 0;
    QTest::addRow("SIGTERM") << Ending::Signal << int(SIGTERM);
    QTest::addRow("SIGINT") << Ending::Signal << int(SIGINT);
    QTest::addRow("SIGHUP") << Ending::Signal << int(SIGHUP);
    QTest::addRow("SIGQUIT") << Ending::Signal << int(SIGQUIT);
    QTest::addRow("SIGUSR1") << Ending::Signal << int(SIGUSR1);
    QTest::addRow("SIGUSR2") << Ending::Signal << int(SIGUSR2);
    QTest::addRow("SIGALRM") << Ending::Signal << int(SIGALRM);
    QTest::addRow("standard input closed") << Ending::InputClosed << 0;
    QTest::addRow("standard output closed") << Ending::OutputClosed << 0;
}

void TestIndiShutdown::theMotorIsOffWhenTheDriverStops()
{
    QFETCH(Ending, ending);
    QFETCH(int, signal);
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    // A timed move far longer than the test: only the ending can stop it.
    driver.newSwitch(QStringLiteral("FOCUS_MOTION"), QStringLiteral("FOCUS_OUTWARD"));
    driver.newNumber(QStringLiteral("FOCUS_TIMER"), {{QStringLiteral("FOCUS_TIMER_VALUE"), 30000}});
    QVERIFY2(driver.waitForMotorOn(), "the motor never started");

    switch (ending) {
    case Ending::Disconnect: {
        const qsizetype from = driver.mark();
        driver.newSwitch(QStringLiteral("CONNECTION"), QStringLiteral("DISCONNECT"));
        const auto disconnected = driver.waitFor([](const IndiMessage &m) {
            return m.name() == QLatin1String("CONNECTION") && m.onSwitch() == QLatin1String("DISCONNECT");
        }, from);
        QVERIFY(disconnected);
        QCOMPARE(driver.process().state(), QProcess::Running);
        break;
    }
    case Ending::Signal:
        QCOMPARE(::kill(pid_t(driver.process().processId()), signal), 0);
        QVERIFY(driver.waitForExit());
        QCOMPARE(driver.process().exitStatus(), QProcess::CrashExit); // ended by the signal itself
        break;
    case Ending::InputClosed:
        driver.process().closeWriteChannel();
        QVERIFY(driver.waitForExit());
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
    QVERIFY2(*run.offMs - run.onMs < 5000, qPrintable(QStringLiteral("the motor ran %1 ms").arg(*run.offMs - run.onMs)));
    QCOMPARE(calls.last().name, QStringLiteral("Zelcor_Close"));
}

QTEST_GUILESS_MAIN(TestIndiShutdown)
#include "test_indi_shutdown.moc"
