// What any client can send the driver on its standard input, however
// hostile, never ends it or keeps it from acting on the next message: after
// a long malformed end tag or megabytes of junk an abort still stops the
// motor at once; a client newer than the driver is answered; and the motor
// stops as soon as the INDI server closes the driver's standard output, even
// when the driver has nothing to write for a long while.
#include "DriverProcess.h"
#include "PropertyNames.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {
using namespace indinames;
// The guard reads through junk before it reaches the abort: far below the
// tens of seconds a stalled reader took, with room for a busy machine.
constexpr double kAbortBoundMs = 150;
// A sanitizer's build (scripts/fuzz.sh --asan) looks for faults, not for
// speed or memory: its checks slow every call, and it holds freed memory
// back to catch a late use.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A timed move far longer than any test: only what the test does stops it.
void startLongTimedMove(DriverProcess &driver)
{
    driver.newSwitch(kMotion, QStringLiteral("FOCUS_OUTWARD"));
    driver.newNumber(kTimer, {{kTimerValue, 60000}});
}

// The driver's resident memory in kB, from /proc; 0 when unknown.
qint64 residentKb(DriverProcess &driver)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(driver.process().processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QByteArray longEndTag(qsizetype length)
{
    return "<newNumberVector device='Nelvaris' name='FOCUS_SPEED'></" + QByteArray(length, 'B') + ">\n";
}
} // namespace

class TestIndiInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void abortStopsTheMotorAtOnceAfterHostileInput_data();
    void abortStopsTheMotorAtOnceAfterHostileInput();
    void aNewerClientIsAnsweredAndTheDriverStays_data();
    void aNewerClientIsAnsweredAndTheDriverStays();
    void junkLeavesTheDriversMemoryAlone();
    void theMotorStopsAtOnceWhenTheOutputCloses();
};

void TestIndiInput::initTestCase()
{
    QVERIFY2(!DriverProcess::executable().isEmpty(), "NELVARIS_INDI_DRIVER is not set");
}

void TestIndiInput::abortStopsTheMotorAtOnceAfterHostileInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addRow("end tag of 20000 characters") << longEndTag(20000);
    QTest::addRow("junk line of 4 MB") << QByteArray(4 << 20, 'x') + '\n';
    QTest::addRow("unclosed element of 4 MB") << "<newTextVector device='Nelvaris' name='" + QByteArray(4 << 20, 'x');
    QTest::addRow("elements after a parse error")
        << QByteArray("<newNumberVector device='Nelvaris' name='FOCUS_SPEED'>"
                      "<oneNumber name='FOCUS_SPEED_VALUE'>1</oneNumbr></newNumberVector>\n")
               .repeated(2000);
}

void TestIndiInput::abortStopsTheMotorAtOnceAfterHostileInput()
{
    QFETCH(QByteArray, input);
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    // As the driver's own abort test measures: what the test saw of the run
    // before it sent abort, against the run's length in the simulator's log;
    // the best of three tries keeps a busy machine from faking a slow stop.
    double bestLatency = 1e9;
    for (int attempt = 0; attempt < 3 && bestLatency > kAbortBoundMs; ++attempt) {
        startLongTimedMove(driver);
        QVERIFY2(driver.waitForMotorOn(), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        driver.send(input);
        const qint64 beforeAbortNs = sinceOn.nsecsElapsed();
        driver.newSwitch(kAbort, QStringLiteral("ABORT"));
        const auto moveEnd = driver.waitFor(
            [](const IndiMessage &m) {
                return m.isUpdate() && m.name() == kTimer && m.state() != QLatin1String("Busy");
            },
            driver.mark(), 10000);
        QVERIFY2(moveEnd, "the move did not end on abort");
        const QList<SimCall> calls = driver.simCalls();
        QVERIFY2(endsWithMotorOff(calls), "the motor was left running");
        const MotorRun last = motorRuns(calls).last();
        bestLatency = std::min(bestLatency, *last.offMs - last.onMs - beforeAbortNs / 1e6);
        QTest::qWait(200); // the focuser coasts to rest
    }
    QVERIFY2(kSanitized || bestLatency <= kAbortBoundMs,
             qPrintable(QStringLiteral("the motor stopped %1 ms after abort").arg(bestLatency)));
    QVERIFY(driver.settle());
    QCOMPARE(driver.process().state(), QProcess::Running);
}

void TestIndiInput::aNewerClientIsAnsweredAndTheDriverStays_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addRow("2") << QByteArray("2");
    QTest::addRow("1.8") << QByteArray("1.8");
    QTest::addRow("1e9") << QByteArray("1e9");
    QTest::addRow("infinity") << QByteArray("inf");
}

void TestIndiInput::aNewerClientIsAnsweredAndTheDriverStays()
{
    QFETCH(QByteArray, version);
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    const qsizetype from = driver.mark();
    driver.send("<getProperties version='" + version + "'/>\n");
    QVERIFY2(
        driver.waitFor([](const IndiMessage &m) { return m.isDefinition() && m.name() == QLatin1String("CONNECTION"); },
                       from),
        "the driver did not answer");
    QVERIFY(driver.settle());
    QCOMPARE(driver.process().state(), QProcess::Running);
}

void TestIndiInput::junkLeavesTheDriversMemoryAlone()
{
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    // A message that breaks off in a misspelt end tag: what the parser had
    // read of it must not stay behind.
    const QByteArray junk = QByteArray("<newNumberVector device='Nelvaris' name='FOCUS_SPEED'>"
                                       "<oneNumber name='FOCUS_SPEED_VALUE'>1</oneNumbr></newNumberVector>\n")
                                .repeated(10000);
    QVERIFY(driver.settle());
    const qint64 before = residentKb(driver);
    QVERIFY(before > 0);
    for (int i = 0; i < 20; ++i) {
        driver.send(junk);
        driver.poll();
    }
    QVERIFY2(driver.settle(), "the driver stopped answering"); // it has read all the junk
    const qint64 grown = residentKb(driver) - before;
    // 200,000 of them: a leak of a few bytes each would show.
    QVERIFY2(kSanitized || grown < 8 * 1024, qPrintable(QStringLiteral("the driver grew by %1 kB").arg(grown)));
}

void TestIndiInput::theMotorStopsAtOnceWhenTheOutputCloses()
{
    DriverProcess driver;
    QVERIFY(driver.start());
    // Nothing to write for a minute once connected: no position update tells
    // the driver that its output has gone.
    driver.getProperties();
    QVERIFY(driver.waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("POLLING_PERIOD"); }, 0));
    driver.newNumber(QStringLiteral("POLLING_PERIOD"), {{QStringLiteral("PERIOD_MS"), 60000}});
    QVERIFY(driver.connectSimulated());
    startLongTimedMove(driver);
    QVERIFY2(driver.waitForMotorOn(), "the motor never started");
    QVERIFY(driver.settle()); // the move's start is told: nothing more to write
    QElapsedTimer sinceClosed;
    sinceClosed.start();
    driver.closeOutput();
    QVERIFY2(driver.waitForExit(5000), "the driver outlived its server");
    const QList<SimCall> calls = driver.simCalls();
    QVERIFY2(endsWithMotorOff(calls), "the motor was left running");
    QCOMPARE(calls.last().name, QStringLiteral("Zelcor_Close"));
    QVERIFY2(sinceClosed.elapsed() < 2000,
             qPrintable(QStringLiteral("the driver ended %1 ms after its output closed").arg(sinceClosed.elapsed())));
}

QTEST_GUILESS_MAIN(TestIndiInput)
#include "test_indi_input.moc"
