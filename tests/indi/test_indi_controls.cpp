// The device's own controls and the settings INDI's configuration file
// keeps, on the real indi_nelvaris_focus against the simulated focuser: LED
// and PWM frequency reach the adapter, the micrometer's text is shown,
// reversed motion swaps the motor's directions while positions still grow
// outward, the final approach comes from the chosen side, and a new session
// finds every setting as the last one left it.
#include "DriverProcess.h"
#include "PropertyNames.h"

#include <QTest>

#include <cmath>
#include <memory>

namespace {
using namespace indinames;
// Start position of the simulated focuser in steps, the same 5.0000 the micrometer test expects to
// see; the reversal test checks that enabling reversal keeps this number and that moves are
// measured from it.
constexpr double kStartSteps = 50000;

// Walks the call log from its end, so the argument returned is the one from the most recent call
// with that name. It returns nullopt when no call matches, which makes a QCOMPARE against a set
// optional fail instead of passing.
std::optional<int> lastArgument(const QList<SimCall> &calls, const QString &name)
{
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->name == name)
            return it->argument;
    }
    return std::nullopt;
}
} // namespace

// Every test function gets a fresh DriverProcess seeded with one configuration, recorded once by a
// calibration in initTestCase, so no test pays for a calibration of its own.
class TestIndiControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Destroys the previous test's DriverProcess before init builds the next one, so no driver
    // outlives its test.
    void cleanup() { driver_.reset(); }

    void ledAndPwmReachTheAdapter_data();
    void ledAndPwmReachTheAdapter();
    void theMicrometersTextIsShown_data();
    void theMicrometersTextIsShown();
    void reversedMotionSwapsTheMotorsDirections();
    void theFinalApproachComesFromTheChosenSide_data();
    void theFinalApproachComesFromTheChosenSide();
    void aNewSessionFindsTheSettingsKept();

private:
    DriverProcess &driver() { return *driver_; }
    // Sets a switch and waits for its answer.
    std::optional<IndiMessage> choose(const QString &property, const QString &member);

    std::unique_ptr<DriverProcess> driver_;
    // Configuration bytes left by the calibration in initTestCase; init hands them to every new
    // driver.
    QByteArray calibrated_;
};

// Uses a local DriverProcess, apart from driver_, only to produce the calibrated configuration. A
// failed QVERIFY here ends the whole test case, since every test depends on these bytes.
void TestIndiControls::initTestCase()
{
    DriverProcess driver;
    QVERIFY(driver.start() && driver.connectSimulated());
    calibrated_ = driver.calibrate();
    QVERIFY2(!calibrated_.isEmpty(), "the calibration failed");
}

// Runs before each test function and each data row. It only prepares the process object; each test
// starts and connects it itself, which lets theMicrometersTextIsShown swap in a driver with its
// own environment first.
void TestIndiControls::init()
{
    driver_ = std::make_unique<DriverProcess>();
    QVERIFY(driver_->useConfiguration(calibrated_));
}

// The mark is taken before the switch is sent, so only answers after it count and an earlier
// update of the same property cannot satisfy the wait. Any update of the property matches,
// whatever its state; callers check the state.
std::optional<IndiMessage> TestIndiControls::choose(const QString &property, const QString &member)
{
    const qsizetype from = driver().mark();
    driver().newSwitch(property, member);
    return driver().waitFor([&property](const IndiMessage &m) { return m.isUpdate() && m.name() == property; }, from);
}

void TestIndiControls::ledAndPwmReachTheAdapter_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("argument"); // -1: none
    QTest::addRow("LED off") << QStringLiteral("LED") << QStringLiteral("LED_OFF") << QStringLiteral("Zelcor_LEDOff")
                             << -1;
    QTest::addRow("LED green") << QStringLiteral("LED") << QStringLiteral("LED_GREEN")
                               << QStringLiteral("Zelcor_LEDGreen") << -1;
    QTest::addRow("LED red") << QStringLiteral("LED") << QStringLiteral("LED_RED") << QStringLiteral("Zelcor_LEDRed")
                             << -1;
    // The PWM members are expected to reach Zelcor_PWMFreq as arguments 2 for PWM_4X and 3 for
    // PWM_16X; the LED rows carry no argument.
    QTest::addRow("PWM 4x") << QStringLiteral("PWM_FREQUENCY") << QStringLiteral("PWM_4X")
                            << QStringLiteral("Zelcor_PWMFreq") << 2;
    QTest::addRow("PWM 16x") << QStringLiteral("PWM_FREQUENCY") << QStringLiteral("PWM_16X")
                             << QStringLiteral("Zelcor_PWMFreq") << 3;
}

void TestIndiControls::ledAndPwmReachTheAdapter()
{
    QFETCH(QString, property);
    QFETCH(QString, member);
    QFETCH(QString, call);
    QFETCH(int, argument);
    QVERIFY(driver().start() && driver().connectSimulated());
    // Counting before the switch, rather than expecting zero, allows calls made while connecting:
    // if connecting already made one Zelcor_PWMFreq call, before is 1 and the switch must raise
    // the count to 2.
    const int before = countCalls(driver().simCalls(), call);
    const auto answer = choose(property, member);
    QVERIFY(answer);
    QCOMPARE(answer->state(), QStringLiteral("Ok"));
    // The answer has to name the chosen member as the one switched on, not just report Ok.
    QCOMPARE(answer->onSwitch(), member);
    const QList<SimCall> calls = driver().simCalls();
    QCOMPARE(countCalls(calls, call), before + 1);
    // Only rows with an argument check it, and lastArgument returns the newest call, which is the
    // one this switch just caused.
    if (argument >= 0)
        QCOMPARE(lastArgument(calls, call), std::optional<int>(argument));
}

void TestIndiControls::theMicrometersTextIsShown_data()
{
    QTest::addColumn<QString>("dropout");
    QTest::addColumn<QString>("text");
    QTest::addRow("a reading") << QStringLiteral("0") << QStringLiteral("5.0000");
    QTest::addRow("no reading") << QStringLiteral("1") << QStringLiteral("XXXXXXX");
}

void TestIndiControls::theMicrometersTextIsShown()
{
    QFETCH(QString, dropout);
    QFETCH(QString, text);
    // Replaces the driver that init built with one whose environment sets ZELCOR_SIM_DROPOUT for
    // this row; this one is not given the calibrated configuration.
    driver_ =
        std::make_unique<DriverProcess>(DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_DROPOUT"), dropout}});
    QVERIFY(driver().start() && driver().connectSimulated());
    // Searches from 0, the start of the message log, because the reading may arrive during
    // connecting, before any mark could be taken.
    const auto shown = driver().waitFor(
        [&text](const IndiMessage &m) {
            return m.name() == QLatin1String("MICROMETER") && m.members.value(QStringLiteral("RAW")).value == text;
        },
        0);
    QVERIFY2(shown, qPrintable(QStringLiteral("the micrometer's text %1 was not shown").arg(text)));
}

void TestIndiControls::reversedMotionSwapsTheMotorsDirections()
{
    QVERIFY(driver().start() && driver().connectSimulated());
    // Enabling reversal must leave the position number where it was; settle is awaited before the
    // position is read.
    const auto reversed = choose(QStringLiteral("FOCUS_REVERSE_MOTION"), QStringLiteral("INDI_ENABLED"));
    QVERIFY(reversed);
    QCOMPARE(reversed->state(), QStringLiteral("Ok"));
    QVERIFY(driver().settle());
    QCOMPARE(driver().latest(kAbsolute)->number(kAbsoluteValue), kStartSteps); // the position keeps its number

    // Runs a 400 ms timed move outward. At the roughly 2000 steps per second that the calibration
    // in test_indi_driver.cpp checks, that is about 800 steps, well above the 100-step growth
    // required below.
    const qsizetype from = driver().mark();
    driver().newSwitch(QStringLiteral("FOCUS_MOTION"), QStringLiteral("FOCUS_OUTWARD"));
    driver().newNumber(QStringLiteral("FOCUS_TIMER"), {{QStringLiteral("FOCUS_TIMER_VALUE"), 400}});
    QVERIFY(driver().waitFor(
        [](const IndiMessage &m) {
            return m.isUpdate() && m.name() == QLatin1String("FOCUS_TIMER") && m.state() == QLatin1String("Ok");
        },
        from));
    const QList<MotorRun> runs = motorRuns(driver().simCalls());
    // Enabling reversal ran no motor, so the log holds just this one run, and under reversal it
    // must go backward.
    QCOMPARE(runs.size(), 1);
    QVERIFY2(!runs[0].forward, "outward ran the motor forward although reversed");
    QVERIFY(driver().settle());
    QVERIFY(driver().latest(kAbsolute)->number(kAbsoluteValue) > kStartSteps + 100);

    // Absolute moves must still reach their target within one step while reversal is on.
    const auto end = driver().moveTo(kStartSteps);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    QVERIFY(std::fabs(end->number(kAbsoluteValue) - kStartSteps) <= 1);
}

void TestIndiControls::theFinalApproachComesFromTheChosenSide_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("lastRunForward");
    // In every row the direction of the last run depends only on the side. Reaching 48500 from
    // 50000 with APPROACH_OUTWARD must still end with a forward run, even though the target lies
    // inward.
    QTest::addRow("outward, target out") << QStringLiteral("APPROACH_OUTWARD") << kStartSteps + 1500 << true;
    QTest::addRow("outward, target in") << QStringLiteral("APPROACH_OUTWARD") << kStartSteps - 1500 << true;
    QTest::addRow("inward, target out") << QStringLiteral("APPROACH_INWARD") << kStartSteps + 1500 << false;
    QTest::addRow("inward, target in") << QStringLiteral("APPROACH_INWARD") << kStartSteps - 1500 << false;
}

void TestIndiControls::theFinalApproachComesFromTheChosenSide()
{
    QFETCH(QString, side);
    QFETCH(double, target);
    QFETCH(bool, lastRunForward);
    QVERIFY(driver().start() && driver().connectSimulated());
    const auto chosen = choose(QStringLiteral("APPROACH_SIDE"), side);
    QVERIFY(chosen);
    QCOMPARE(chosen->onSwitch(), side);
    const auto end = driver().moveTo(target);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    QVERIFY(std::fabs(end->number(kAbsoluteValue) - target) <= 1);
    // Only the last run is checked; the runs before it may go either way.
    const QList<MotorRun> runs = motorRuns(driver().simCalls());
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs.last().forward, lastRunForward);
}

// Changes several settings in one session, ends the process by closing its input, and starts it
// again. The new session must show every value, including the synced position.
void TestIndiControls::aNewSessionFindsTheSettingsKept()
{
    QVERIFY(driver().start() && driver().connectSimulated());
    choose(QStringLiteral("PWM_FREQUENCY"), QStringLiteral("PWM_16X"));
    choose(QStringLiteral("APPROACH_SIDE"), QStringLiteral("APPROACH_INWARD"));
    choose(QStringLiteral("FOCUS_REVERSE_MOTION"), QStringLiteral("INDI_ENABLED"));
    driver().newNumber(QStringLiteral("POSITIONER_TOLERANCE"), {{QStringLiteral("TOLERANCE"), 3}});
    driver().newNumber(QStringLiteral("FOCUS_MAX"), {{QStringLiteral("FOCUS_MAX_VALUE"), 90000}});
    driver().newNumber(QStringLiteral("FOCUS_SPEED"), {{QStringLiteral("FOCUS_SPEED_VALUE"), 200}});
    driver().newNumber(QStringLiteral("POLLING_PERIOD"), {{QStringLiteral("PERIOD_MS"), 250}});
    driver().newNumber(QStringLiteral("FOCUS_SYNC"), {{QStringLiteral("FOCUS_SYNC_VALUE"), 1234}});
    // The position must already read 1234 before the input is closed, so the sync has taken effect
    // in the first session.
    QVERIFY(driver().settle());
    QCOMPARE(driver().latest(kAbsolute)->number(kAbsoluteValue), 1234.0);
    // Kept without CONFIG_SAVE: the server may go away at any moment.
    driver().process().closeWriteChannel();
    // The process has to exit by itself once its input is closed.
    QVERIFY(driver().waitForExit());

    // Restarts the same DriverProcess object, so the new session works from whatever configuration
    // the first one left.
    QVERIFY(driver().start() && driver().connectSimulated());
    // A missing property becomes a default IndiMessage, so the comparison fails instead of
    // dereferencing an empty optional.
    const auto latest = [this](const char *name) {
        return driver().latest(QLatin1String(name)).value_or(IndiMessage{});
    };
    QCOMPARE(latest("PWM_FREQUENCY").onSwitch(), QStringLiteral("PWM_16X"));
    QCOMPARE(latest("APPROACH_SIDE").onSwitch(), QStringLiteral("APPROACH_INWARD"));
    QCOMPARE(latest("FOCUS_REVERSE_MOTION").onSwitch(), QStringLiteral("INDI_ENABLED"));
    QCOMPARE(latest("POSITIONER_TOLERANCE").number(QStringLiteral("TOLERANCE")), 3.0);
    QCOMPARE(latest("FOCUS_MAX").number(QStringLiteral("FOCUS_MAX_VALUE")), 90000.0);
    QCOMPARE(latest("FOCUS_SPEED").number(QStringLiteral("FOCUS_SPEED_VALUE")), 200.0);
    QCOMPARE(latest("POLLING_PERIOD").number(QStringLiteral("PERIOD_MS")), 250.0);
    // As in the first session, the position is compared only after settle.
    QVERIFY(driver().settle());
    QCOMPARE(latest("ABS_FOCUS_POSITION").number(kAbsoluteValue), 1234.0);
    // The PWM frequency reached the adapter again in the new session.
    QCOMPARE(lastArgument(driver().simCalls(), QStringLiteral("Zelcor_PWMFreq")), std::optional<int>(3));
}

// QTEST_GUILESS_MAIN gives the test a QCoreApplication with no GUI. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestIndiControls)
#include "test_indi_controls.moc"
