// indi_nelvaris_focus as an INDI server runs it: the real executable, spoken
// to in the INDI protocol over its standard input and output, moving the
// simulated focuser. What reached the adapter is read from the simulator's
// call log.
#include "DriverProcess.h"
#include "PropertyNames.h"

#include <QTest>

#include <cmath>
#include <memory>

namespace {
using namespace indinames;

// The simulated focuser starts at 5.0000: 50000 steps of the last digit.
constexpr double kStartSteps = 50000;
} // namespace

// Each test drives its own DriverProcess, started from the configuration that one calibration
// left, and checks both the INDI messages and the simulator's call log.
class TestIndiDriver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Destroys the previous test's DriverProcess before init builds the next one.
    void cleanup() { driver_.reset(); }

    void theStandardPropertiesBeforeConnecting();
    void theCalibrationIsKeptInTheConfiguration();
    void connectingWithTheSimulationSwitchDefinesTheFocuser();
    void anAbsoluteMoveArrivesAndEndsOk_data();
    void anAbsoluteMoveArrivesAndEndsOk();
    void relativeMovesBothWays_data();
    void relativeMovesBothWays();
    void aTimedMoveRunsItsLength_data();
    void aTimedMoveRunsItsLength();
    void abortStopsTheMotorAtOnce_data();
    void abortStopsTheMotorAtOnce();
    void aStallAtAnEndStopEndsInAlert();
    void aMoveBeyondTheMaximumIsRefused_data();
    void aMoveBeyondTheMaximumIsRefused();
    void syncSetsThePositionWithoutMoving();
    void malformedOrUnknownInputIsIgnored_data();
    void malformedOrUnknownInputIsIgnored();

private:
    DriverProcess &driver() { return *driver_; }
    // The driver started and connected to the simulated focuser.
    bool connected();
    // The default 20 s limit suits ordinary moves; the stall test passes 30 s and the refusal test
    // 3 s.
    std::optional<IndiMessage> moveTo(double target, int timeoutMs = 20000)
    {
        return driver().moveTo(target, timeoutMs);
    }

    std::unique_ptr<DriverProcess> driver_;
    // The configuration a calibration left; every test starts with it, so
    // that no move has to calibrate first.
    QByteArray calibrated_;
    // FAST_FORWARD_RATE from the calibration, kept so that theCalibrationIsKeptInTheConfiguration
    // can find the same rate after the configuration is restored.
    double calibratedRate_ = 0;
};

// One calibration, through the CALIBRATE switch: the model shows the
// simulated focuser's rate in steps per second, and INDI's configuration
// file keeps it.
void TestIndiDriver::initTestCase()
{
    // An empty executable path means the environment variable is unset; failing here stops the
    // whole test case rather than every test one by one.
    QVERIFY2(!DriverProcess::executable().isEmpty(), "NELVARIS_INDI_DRIVER is not set");
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    // The returned configuration has to contain MOTION_MODEL, or later tests would start
    // uncalibrated.
    calibrated_ = driver.calibrate();
    QVERIFY2(calibrated_.contains("MOTION_MODEL"), "the calibration failed or was not kept");
    const auto model = driver.latest(QStringLiteral("MOTION_MODEL"));
    QVERIFY(model);
    // 255 is the full-speed setting the calibration must report.
    QCOMPARE(model->number(QStringLiteral("FAST_SPEED")), 255.0);
    // 0.0002 units per ms at full speed: 2000 steps per second.
    calibratedRate_ = model->number(QStringLiteral("FAST_FORWARD_RATE"));
    // The tolerance of 40 allows 2% around the 2000 steps per second the simulator's rate implies.
    QVERIFY2(std::fabs(calibratedRate_ - 2000) <= 40, qPrintable(QString::number(calibratedRate_)));
    // For the fine reverse rate only a positive value is required.
    QVERIFY(model->number(QStringLiteral("FINE_REVERSE_RATE")) > 0);
}

// Runs before each test function and data row; a test that needs a special environment replaces
// driver_ and applies the configuration again itself.
void TestIndiDriver::init()
{
    driver_ = std::make_unique<DriverProcess>();
    QVERIFY(driver_->useConfiguration(calibrated_));
}

// Both steps have to succeed; start alone is used only where the test looks at the driver before
// connecting.
bool TestIndiDriver::connected()
{
    return driver().start() && driver().connectSimulated();
}

void TestIndiDriver::theStandardPropertiesBeforeConnecting()
{
    QVERIFY(driver().start());
    // The library property is looked for from 0, the start of the log, so a definition sent before
    // getProperties also counts.
    driver().getProperties();
    const auto library =
        driver().waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("ADAPTER_LIBRARY"); }, 0);
    QVERIFY2(library, "the driver did not name its adapter library");
    // The adapter library's path is shown read-only.
    QCOMPARE(library->attributes.value(QStringLiteral("perm")), QStringLiteral("ro"));
    // No adapter library lies where the driver looks, and it says so rather
    // than naming a file that is not there.
    QCOMPARE(library->members.value(QStringLiteral("PATH")).value, QStringLiteral("not found"));

    const auto connection = driver().latest(QStringLiteral("CONNECTION"));
    QVERIFY(connection);
    QCOMPARE(connection->attributes.value(QStringLiteral("device")), QStringLiteral("Nelvaris"));
    // Before connecting, DISCONNECT is the switch that is on, and the connection is Idle.
    QCOMPARE(connection->onSwitch(), QStringLiteral("DISCONNECT"));
    QCOMPARE(connection->state(), QStringLiteral("Idle"));
    const auto info = driver().latest(QStringLiteral("DRIVER_INFO"));
    QVERIFY(info);
    QCOMPARE(info->members.value(QStringLiteral("DRIVER_EXEC")).value, QStringLiteral("indi_nelvaris_focus"));
    // The focuser interface bit, by which clients such as Ekos sort devices.
    QVERIFY(info->members.value(QStringLiteral("DRIVER_INTERFACE")).value.toInt() & 8);
    // Each of these standard properties must be defined before connecting; the name doubles as the
    // failure message.
    for (const char *name : {"SIMULATION", "POLLING_PERIOD", "CONFIG_PROCESS"})
        QVERIFY2(driver().latest(QLatin1String(name)), name);
    // Nothing that needs the focuser before it is connected.
    QVERIFY(!driver().latest(kAbsolute));
    // No error arose while reading the driver's output during the test.
    QVERIFY(driver().streamError().isEmpty());
}

// Connecting must bring the calibrated model back from the configuration. The whole log is
// searched, and the rate must match the calibration's to within 0.001.
void TestIndiDriver::theCalibrationIsKeptInTheConfiguration()
{
    QVERIFY(connected());
    const auto restored = driver().waitFor(
        [this](const IndiMessage &m) {
            return m.name() == QLatin1String("MOTION_MODEL")
                   && std::fabs(m.number(QStringLiteral("FAST_FORWARD_RATE")) - calibratedRate_) < 0.001;
        },
        0);
    QVERIFY2(restored, "the model did not come back from the configuration");
}

void TestIndiDriver::connectingWithTheSimulationSwitchDefinesTheFocuser()
{
    QVERIFY(connected());
    // Searches from 0 for a CONNECTION message in state Ok.
    const auto connection = driver().waitForState(QStringLiteral("CONNECTION"), QStringLiteral("Ok"), 0);
    QVERIFY(connection);
    QCOMPARE(connection->onSwitch(), QStringLiteral("CONNECT"));
    // Each focuser property, including speed and reversal, has to be defined once connected.
    for (const QString &name : {kAbsolute, kRelative, kMotion, kTimer, kAbort, kMaximum, kSync,
                                QStringLiteral("FOCUS_SPEED"), QStringLiteral("FOCUS_REVERSE_MOTION")})
        QVERIFY2(driver().latest(name), qPrintable(name));
    // Nothing has run yet: the commands are Idle, not Ok.
    for (const QString &name : {kAbsolute, kRelative, kTimer, kSync}) {
        // The third argument is the wait, 20000 ms in the relative-move test; zero here only looks
        // at messages already received, and isDefinition picks the definition rather than a later
        // update.
        const auto defined =
            driver().waitFor([&name](const IndiMessage &m) { return m.isDefinition() && m.name() == name; }, 0, 0);
        QVERIFY2(defined && defined->state() == QLatin1String("Idle"), qPrintable(name));
    }
    driver().poll(300); // the first reading comes at the polling period
    const auto position = driver().latest(kAbsolute);
    // The first polled reading has to equal the simulator's start of 50000 steps.
    QCOMPARE(position->number(kAbsoluteValue), kStartSteps);
    // Connecting opens the adapter exactly once.
    QVERIFY(countCalls(driver().simCalls(), QStringLiteral("Zelcor_Open")) == 1);
}

void TestIndiDriver::anAbsoluteMoveArrivesAndEndsOk_data()
{
    QTest::addColumn<double>("target");
    // The few-steps row, 7 steps away, falls below the 1000-step threshold, so it skips the check
    // for a position on the way.
    QTest::addRow("outward") << kStartSteps + 2000;
    QTest::addRow("inward") << kStartSteps - 2000;
    QTest::addRow("a few steps") << kStartSteps + 7;
}

void TestIndiDriver::anAbsoluteMoveArrivesAndEndsOk()
{
    QFETCH(double, target);
    QVERIFY(connected());
    // The mark lets the checks below look only at messages caused by this move.
    const qsizetype from = driver().mark();
    const auto end = moveTo(target);
    QVERIFY2(end, "the move never ended");
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    QVERIFY2(std::fabs(end->number(kAbsoluteValue) - target) <= 1,
             qPrintable(QStringLiteral("ended at %1").arg(end->number(kAbsoluteValue))));
    // Busy while it ran, and on a long way the position followed it.
    QVERIFY(driver().waitForState(kAbsolute, QStringLiteral("Busy"), from, 0));
    // A Busy position more than 10 steps from both the start and the target shows intermediate
    // reports. For target 52000, an update at 51000 qualifies and one at 50005 does not.
    if (std::fabs(target - kStartSteps) >= 1000) {
        const auto onTheWay = driver().waitFor(
            [target](const IndiMessage &m) {
                const double at = m.number(kAbsoluteValue);
                return m.name() == kAbsolute && m.state() == QLatin1String("Busy") && std::fabs(at - kStartSteps) > 10
                       && std::fabs(at - target) > 10;
            },
            from, 0);
        QVERIFY2(onTheWay, "no position on the way");
    }
    // The last motor call in the simulator's log has to switch the motor off.
    QVERIFY(endsWithMotorOff(driver().simCalls()));
}

void TestIndiDriver::relativeMovesBothWays_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<double>("steps");
    QTest::addColumn<double>("expected");
    // The step count is positive either way; FOCUS_MOTION decides the sign, so inward 1500 expects
    // 48500.
    QTest::addRow("outward") << QStringLiteral("FOCUS_OUTWARD") << 1500.0 << kStartSteps + 1500;
    QTest::addRow("inward") << QStringLiteral("FOCUS_INWARD") << 1500.0 << kStartSteps - 1500;
}

void TestIndiDriver::relativeMovesBothWays()
{
    QFETCH(QString, direction);
    QFETCH(double, steps);
    QFETCH(double, expected);
    QVERIFY(connected());
    const qsizetype from = driver().mark();
    // The direction switch is sent before the step count, so the relative move takes that
    // direction.
    driver().newSwitch(kMotion, direction);
    driver().newNumber(kRelative, {{kRelativeValue, steps}});
    QVERIFY(driver().waitForState(kRelative, QStringLiteral("Busy"), from));
    // The search starts just past the Busy message the previous wait found, so it takes a later
    // update whose state is no longer Busy.
    const auto end = driver().waitFor(
        [](const IndiMessage &m) {
            return m.isUpdate() && m.name() == kRelative && m.state() != QLatin1String("Busy");
        },
        driver().lastFound() + 1, 20000);
    QVERIFY2(end, "the relative move never ended");
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    // The relative property carries no position, so the end position is read from the latest
    // absolute report and compared within one step.
    const auto position = driver().latest(kAbsolute);
    QVERIFY2(std::fabs(position->number(kAbsoluteValue) - expected) <= 1,
             qPrintable(QStringLiteral("ended at %1").arg(position->number(kAbsoluteValue))));
}

void TestIndiDriver::aTimedMoveRunsItsLength_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("forward");
    QTest::addRow("outward") << QStringLiteral("FOCUS_OUTWARD") << true;
    QTest::addRow("inward") << QStringLiteral("FOCUS_INWARD") << false;
}

void TestIndiDriver::aTimedMoveRunsItsLength()
{
    QFETCH(QString, direction);
    QFETCH(bool, forward);
    QVERIFY(connected());
    driver().newSwitch(kMotion, direction);
    // The timing thread's own precision is the core's to measure (see the
    // benchmark); here a busy machine gets three tries at the bound.
    QStringList lengths;
    // Up to three attempts; the test returns as soon as one run lasts within 1 ms of 250.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qsizetype from = driver().mark();
        driver().newNumber(kTimer, {{kTimerValue, 250}});
        const auto end = driver().waitFor(
            [](const IndiMessage &m) {
                return m.isUpdate() && m.name() == kTimer && m.state() != QLatin1String("Busy");
            },
            from);
        QVERIFY2(end, "the timed move never ended");
        QCOMPARE(end->state(), QStringLiteral("Ok"));
        const QList<MotorRun> runs = motorRuns(driver().simCalls());
        // Runs pile up across attempts, so attempt N (counting from 0) expects N+1 runs in the
        // log, and the newest is the one measured.
        QCOMPARE(runs.size(), attempt + 1);
        QCOMPARE(runs.last().forward, forward);
        // offMs has to be set, meaning the run ended with the motor switched off.
        QVERIFY(runs.last().offMs);
        // For example, on at 1000.0 ms and off at 1250.6 ms gives 250.6, within the bound.
        const double length = *runs.last().offMs - runs.last().onMs;
        if (std::fabs(length - 250) <= 1)
            return;
        lengths << QString::number(length);
    }
    // Reached only after three misses; the message lists each measured length.
    QFAIL(qPrintable(QStringLiteral("the motor ran %1 ms").arg(lengths.join(QStringLiteral(", ")))));
}

void TestIndiDriver::abortStopsTheMotorAtOnce_data()
{
    QTest::addColumn<bool>("timed");
    QTest::addRow("timed move") << true;
    QTest::addRow("absolute move") << false;
}

void TestIndiDriver::abortStopsTheMotorAtOnce()
{
    QFETCH(bool, timed);
    QVERIFY(connected());
    // The bound the log can show: the motor ran for what the test saw of the
    // run before it sent abort, plus at most the abort's own delay (and the
    // test's delay in seeing the start, which makes the bound only looser).
    // The best of three tries keeps a busy machine from faking a slow stop.
    double bestLatency = 1e9;
    // The loop stops early once any attempt stays within 10 ms.
    for (int attempt = 0; attempt < 3 && bestLatency > 10; ++attempt) {
        if (timed) {
            driver().newSwitch(kMotion, QStringLiteral("FOCUS_OUTWARD"));
            driver().newNumber(kTimer, {{kTimerValue, 5000}});
        } else {
            // 40000 steps out is about 20 s at the calibrated rate, so the move is still running
            // when abort is sent.
            driver().newNumber(kAbsolute, {{kAbsoluteValue, kStartSteps + 40000}});
        }
        // The timer starts only after the test has seen the motor switched on, so it counts no
        // longer than the run did.
        QVERIFY2(driver().waitForMotorOn(), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        QTest::qWait(100);
        const qsizetype from = driver().mark();
        // Taken just before abort is sent: how long the test knew the motor had been running.
        const qint64 beforeAbortNs = sinceOn.nsecsElapsed();
        driver().newSwitch(kAbort, QStringLiteral("ABORT"));
        const auto moveEnd = driver().waitFor(
            [timed](const IndiMessage &m) {
                return m.isUpdate() && m.name() == (timed ? kTimer : kAbsolute) && m.state() != QLatin1String("Busy");
            },
            from);
        QVERIFY2(moveEnd, "the move did not end on abort");
        // A deliberate stop, not a fault: Idle, as clients expect.
        QCOMPARE(moveEnd->state(), QStringLiteral("Idle"));
        QCOMPARE(moveEnd->text(), QStringLiteral("Aborted"));
        const QList<SimCall> calls = driver().simCalls();
        QVERIFY(endsWithMotorOff(calls));
        const MotorRun last = motorRuns(calls).last();
        // For example, a logged run of 104.5 ms with 100.2 ms seen before abort gives 4.3 ms; the
        // minimum over the attempts is kept.
        bestLatency = std::min(bestLatency, *last.offMs - last.onMs - beforeAbortNs / 1e6);
        QTest::qWait(200); // the focuser coasts to rest
    }
    QVERIFY2(bestLatency <= 10, qPrintable(QStringLiteral("the motor stopped %1 ms after abort").arg(bestLatency)));
}

void TestIndiDriver::aStallAtAnEndStopEndsInAlert()
{
    // The focuser's travel ends 300 steps out, well below the maximum.
    driver_ = std::make_unique<DriverProcess>(
        DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_MAX_POS"), QStringLiteral("5.03")}});
    // This driver replaces the one init built, so the calibrated configuration has to be applied
    // again.
    QVERIFY(driver().useConfiguration(calibrated_));
    QVERIFY(connected());
    // The longer limit of 30 s gives the driver time to see the stall and give up.
    const auto end = moveTo(kStartSteps + 2000, 30000);
    QVERIFY2(end, "the move never ended");
    QCOMPARE(end->state(), QStringLiteral("Alert"));
    QVERIFY2(end->text().startsWith(QLatin1String("Stalled")), qPrintable(end->text()));
    // The move has to stop within 5 steps of the end stop, 300 steps out.
    QVERIFY(std::fabs(end->number(kAbsoluteValue) - (kStartSteps + 300)) <= 5);
    QVERIFY(endsWithMotorOff(driver().simCalls()));
}

void TestIndiDriver::aMoveBeyondTheMaximumIsRefused_data()
{
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("target");
    // All three rows use a maximum of 60000; the targets lie just above it, far above it, and
    // below zero.
    QTest::addRow("above the maximum") << 60000.0 << 60001.0;
    QTest::addRow("far above it") << 60000.0 << 1e9;
    QTest::addRow("below zero") << 60000.0 << -1.0;
}

void TestIndiDriver::aMoveBeyondTheMaximumIsRefused()
{
    QFETCH(double, maximum);
    QFETCH(double, target);
    QVERIFY(connected());
    qsizetype from = driver().mark();
    // The maximum is set first, and its Ok answer is awaited, so the refusal is judged against
    // 60000.
    driver().newNumber(kMaximum, {{kMaximumValue, maximum}});
    QVERIFY(driver().waitForState(kMaximum, QStringLiteral("Ok"), from));
    // Counted before the move, so any motor run the refused move started would show as an
    // increase.
    const int motorCommandsBefore = int(motorRuns(driver().simCalls()).size());

    from = driver().mark();
    // A refusal should come at once, so a 3 s limit suffices, and the answer has to be Alert.
    const auto end = moveTo(target, 3000);
    QVERIFY2(end, "no answer to the move");
    QCOMPARE(end->state(), QStringLiteral("Alert"));
    // Polling for 300 ms gives a late motor command or position change time to appear before the
    // log and position are compared.
    driver().poll(300);
    QCOMPARE(int(motorRuns(driver().simCalls()).size()), motorCommandsBefore);
    QCOMPARE(driver().latest(kAbsolute)->number(kAbsoluteValue), kStartSteps);
}

void TestIndiDriver::syncSetsThePositionWithoutMoving()
{
    QVERIFY(connected());
    qsizetype from = driver().mark();
    driver().newNumber(kSync, {{kSyncValue, 1000}});
    QVERIFY(driver().waitForState(kSync, QStringLiteral("Ok"), from));
    const auto synced = driver().waitFor(
        [](const IndiMessage &m) { return m.name() == kAbsolute && m.number(kAbsoluteValue) == 1000; }, from);
    QVERIFY2(synced, "the position did not follow the sync");
    // The sync must not run the motor at all.
    QVERIFY(motorRuns(driver().simCalls()).isEmpty());

    // Positions now count from the synced zero: 1500 is 500 steps out.
    const auto end = moveTo(1500);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    QVERIFY(std::fabs(end->number(kAbsoluteValue) - 1500) <= 1);
}

void TestIndiDriver::malformedOrUnknownInputIsIgnored_data()
{
    QTest::addColumn<QByteArray>("input");
    // A 100-character name used by the long-name rows.
    const QByteArray longName(100, 'N');
    QTest::addRow("text") << QByteArray("hello, focuser\n");
    QTest::addRow("broken tags") << QByteArray("<<<>>> </notopen> <a b=c/>\n");
    QTest::addRow("binary") << QByteArray("\x01\xff\xfe<\x80\x81>\x7f\n", 10);
    QTest::addRow("unknown element") << QByteArray("<frobnicate device='Nelvaris'/>\n");
    QTest::addRow("unknown device") << QByteArray(
        "<newNumberVector device='Other' name='ABS_FOCUS_POSITION'>"
        "<oneNumber name='FOCUS_ABSOLUTE_POSITION'>1</oneNumber></newNumberVector>\n");
    QTest::addRow("unknown property") << QByteArray("<newNumberVector device='Nelvaris' name='WARP_DRIVE'>"
                                                    "<oneNumber name='X'>1</oneNumber></newNumberVector>\n");
    QTest::addRow("unknown member") << QByteArray("<newNumberVector device='Nelvaris' name='ABS_FOCUS_POSITION'>"
                                                  "<oneNumber name='NOT_A_MEMBER'>1</oneNumber></newNumberVector>\n");
    QTest::addRow("not a number") << QByteArray(
        "<newNumberVector device='Nelvaris' name='ABS_FOCUS_POSITION'>"
        "<oneNumber name='FOCUS_ABSOLUTE_POSITION'>fifty</oneNumber></newNumberVector>\n");
    QTest::addRow("no members") << QByteArray("<newSwitchVector device='Nelvaris' name='FOCUS_ABORT_MOTION'/>\n");
    QTest::addRow("wrong kind") << QByteArray("<newTextVector device='Nelvaris' name='FOCUS_TIMER'>"
                                              "<oneText name='FOCUS_TIMER_VALUE'>soon</oneText></newTextVector>\n");
    // libindi itself would end the process on the first and overflow a
    // buffer on the others.
    QTest::addRow("getProperties without version") << QByteArray("<getProperties/>\n");
    QTest::addRow("long device name") << "<getProperties version='1.7' device='" + longName + "'/>\n";
    QTest::addRow("long property name") << "<newNumberVector device='Nelvaris' name='" + longName
                                               + "'><oneNumber name='X'>1</oneNumber></newNumberVector>\n";
    QTest::addRow("long member name") << "<newSwitchVector device='Nelvaris' name='CONNECTION'><oneSwitch name='"
                                             + longName + "'>On</oneSwitch></newSwitchVector>\n";
    // An attribute of 100000 characters.
    QTest::addRow("huge attribute") << "<getProperties version='1.7' device='" + QByteArray(100000, 'N') + "'/>\n";
    // NaN passes every comparison with a range; kept, it would make every
    // move fail, or poll the micrometer without pause.
    const auto notANumber = [](const char *property, const char *member, const char *value) {
        return QByteArray("<newNumberVector device='Nelvaris' name='") + property + "'><oneNumber name='" + member
               + "'>" + value + "</oneNumber></newNumberVector>\n";
    };
    QTest::addRow("polling period NaN") << notANumber("POLLING_PERIOD", "PERIOD_MS", "nan");
    QTest::addRow("maximum NaN") << notANumber("FOCUS_MAX", "FOCUS_MAX_VALUE", "nan");
    QTest::addRow("step zero NaN") << notANumber("STEP_ZERO", "ZERO_READING", "nan");
    QTest::addRow("tolerance infinite") << notANumber("POSITIONER_TOLERANCE", "TOLERANCE", "inf");
    QTest::addRow("maximum -infinite") << notANumber("FOCUS_MAX", "FOCUS_MAX_VALUE", "-inf");
}

void TestIndiDriver::malformedOrUnknownInputIsIgnored()
{
    QFETCH(QByteArray, input);
    // Before anything else, when libindi has not set itself up yet, and again
    // once connected.
    QVERIFY(driver().start());
    // The input is sent once before connecting and once after.
    driver().send(input);
    QVERIFY(driver().connectSimulated());
    driver().send(input);
    // Still answering, and still working the focuser.
    const qsizetype from = driver().mark();
    // A CONNECTION message after the mark shows the driver still answers property requests.
    driver().getProperties();
    QVERIFY2(driver().waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("CONNECTION"); }, from),
             "the driver stopped answering");
    QVERIFY(driver().latest(kAbsolute));
    QCOMPARE(driver().latest(kAbsolute)->attributes.value(QStringLiteral("device")), QStringLiteral("Nelvaris"));
    // None of the inputs may have run the motor.
    QVERIFY(motorRuns(driver().simCalls()).isEmpty());
    // No member value in any message may contain nan or inf; lowercasing first also catches NaN
    // and INF.
    for (const IndiMessage &m : driver().messages()) {
        for (auto member = m.members.cbegin(); member != m.members.cend(); ++member) {
            const QString value = member->value.toLower();
            QVERIFY2(!value.contains(QLatin1String("nan")) && !value.contains(QLatin1String("inf")),
                     qPrintable(m.name() + QLatin1Char('.') + member.key()));
        }
    }
    // The focuser still moves normally afterwards, and the process is still running.
    const auto end = moveTo(kStartSteps + 300);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    QCOMPARE(driver().process().state(), QProcess::Running);
}

// QTEST_GUILESS_MAIN gives the test a QCoreApplication with no GUI; the moc include is needed for
// the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestIndiDriver)
#include "test_indi_driver.moc"
