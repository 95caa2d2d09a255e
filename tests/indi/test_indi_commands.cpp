// Commands as INDI clients and scripts really send them, on the real
// indi_nelvaris_focus against the simulated focuser: numbers outside their
// range start nothing, a command refused during a move leaves that move's
// state alone, a cut move leaves nothing Busy, the limits follow the maximum,
// presets and backlash are kept, a worn adapter's refused off and a slow
// micrometer are reported honestly.
#include "DriverProcess.h"
#include "PropertyNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
using namespace indinames;
// The presets vector. Its PRESET_n members carry a max attribute that is expected to follow
// FOCUS_MAX like the position's.
const QString kPresets = QStringLiteral("Presets");
// The position the simulated focuser shows after connected(). theLimitsFollowTheMaximum checks
// that a refused sync leaves it exactly there.
constexpr double kStartSteps = 50000;
// Sent as a number value to check that non-numbers are refused rather than taken.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One message a test sends: a number (member, value) or a switch (member).
struct Sent {
    QString property;
    QString member;
    double value = 0;
    bool isSwitch = false;
};
Sent number(const QString &property, const QString &member, double value)
{
    return {property, member, value, false};
}
Sent choice(const QString &property, const QString &member)
{
    return {property, member, 0, true};
}
} // namespace
// Lets the QTest data columns hold Sent and QList<Sent>.
Q_DECLARE_METATYPE(Sent)

class TestIndiCommands : public QObject {
    Q_OBJECT

private slots:
    // Calibrates once in a throwaway driver and keeps the configuration file that holds the model.
    // Each test that connects then starts calibrated, and no test pays for a calibration of its
    // own.
    void initTestCase();
    void init();
    // Destroying the DriverProcess ends that test's driver before the next test builds its own.
    void cleanup() { driver_.reset(); }

    void numbersThatDoNotFitStartNothing_data();
    void numbersThatDoNotFitStartNothing();
    void commandsRefusedDuringAMoveLeaveItAlone();
    void aCutMoveLeavesNothingBusy_data();
    void aCutMoveLeavesNothingBusy();
    void theLimitsFollowTheMaximum();
    void presetsAndBacklashSurviveAReconnect();
    void eachGetPropertiesDefinesEachPropertyOnce();
    void anotherDevicesGetPropertiesIsNotAnswered();
    void aCalibrateSwitchSentOffStartsNothing();
    void backlashCompensationChoosesTheLastApproach_data();
    void backlashCompensationChoosesTheLastApproach();
    void theStepSizeFollowsTheMicrometersUnit();
    void badStoredValuesFallBackToTheirDefaults();
    void aRefusedMotorOffIsReportedUntilItGoesThrough();
    void aRefusedMotorOffThatGoesThroughClearsTheAlert();
    void aSlowMicrometerDoesNotStretchATimedMove();
    void anAbortIsNotHeldByASlowReading();
    void aSecondDriverIsToldWhoHoldsTheAdapter();
    void aMissingSimulatorIsNamedAsSuch();

private:
    DriverProcess &driver() { return *driver_; }
    bool connected(const DriverProcess::Environment &environment = {});
    void send(const Sent &message);
    // The motor runs the simulator has logged so far.
    int motorRunCount() { return int(motorRuns(driver().simCalls()).size()); }

    std::unique_ptr<DriverProcess> driver_;
    // The configuration returned by calibrate() in initTestCase. It contains MOTION_MODEL once the
    // calibration was kept.
    QByteArray calibrated_;
};

void TestIndiCommands::initTestCase()
{
    QVERIFY2(!DriverProcess::executable().isEmpty(), "NELVARIS_INDI_DRIVER is not set");
    DriverProcess driver;
    QVERIFY(driver.start() && driver.connectSimulated());
    calibrated_ = driver.calibrate();
    QVERIFY2(calibrated_.contains("MOTION_MODEL"), "the calibration failed or was not kept");
}

// A fresh driver for each test, so messages, scratch home and simulator log never carry over.
// connected() replaces it when a test needs extra environment.
void TestIndiCommands::init()
{
    driver_ = std::make_unique<DriverProcess>();
}

// The calibrated configuration goes in first, so the connected focuser needs no calibration. The
// && chain stops at the first step that fails.
bool TestIndiCommands::connected(const DriverProcess::Environment &environment)
{
    driver_ = std::make_unique<DriverProcess>(environment);
    return driver().useConfiguration(calibrated_) && driver().start() && driver().connectSimulated();
}

void TestIndiCommands::send(const Sent &message)
{
    if (message.isSwitch)
        driver().newSwitch(message.property, message.member);
    else
        driver().newNumber(message.property, {{message.member, message.value}});
}

// Each row sends some setup messages, then one command that must be refused with Alert.
void TestIndiCommands::numbersThatDoNotFitStartNothing_data()
{
    QTest::addColumn<QList<Sent>>("before");
    QTest::addColumn<Sent>("refused");
    const Sent outward = choice(kMotion, QStringLiteral("FOCUS_OUTWARD"));
    // Timer lengths that are too long, zero, negative or no number at all.
    for (double ms : {70000.0, 0.0, -5.0, 99999.0, kNaN})
        QTest::addRow("timer %g ms", ms) << QList<Sent>{outward} << number(kTimer, kTimerValue, ms);
    // Positions: 0 here, at most 4000.
    const QList<Sent> small = {number(kSync, kSyncValue, 0), number(kMaximum, kMaximumValue, 4000), outward};
    // With the position synced to 0 and a maximum of 4000, a relative step of 5000 exceeds the
    // whole range.
    QTest::addRow("relative beyond its range") << small << number(kRelative, kRelativeValue, 5000);
    // 3000 + 2000 outward ends at 5000, past the maximum of 4000, although the step alone fits.
    QTest::addRow("relative ending beyond the maximum")
        << QList<Sent>{number(kSync, kSyncValue, 3000), number(kMaximum, kMaximumValue, 4000), outward}
        << number(kRelative, kRelativeValue, 2000);
    // 1000 − 1500 inward ends at −500, below zero.
    QTest::addRow("relative ending below zero")
        << QList<Sent>{number(kSync, kSyncValue, 1000), choice(kMotion, QStringLiteral("FOCUS_INWARD"))}
        << number(kRelative, kRelativeValue, 1500);
    QTest::addRow("absolute NaN") << QList<Sent>{} << number(kAbsolute, kAbsoluteValue, kNaN);
    // HUGE_VAL is positive infinity for a double.
    QTest::addRow("absolute infinity") << QList<Sent>{} << number(kAbsolute, kAbsoluteValue, HUGE_VAL);
    // One step past the maximum of 4000 set by `small`.
    QTest::addRow("absolute beyond the maximum") << small << number(kAbsolute, kAbsoluteValue, 4001);
    // The speed of 0 is the refused command here. The timed move that follows is the one every row
    // ends with in the test body.
    QTest::addRow("speed 0 then a timed move")
        << QList<Sent>{outward} << number(QStringLiteral("FOCUS_SPEED"), QStringLiteral("FOCUS_SPEED_VALUE"), 0);
}

// Refused with the reason on the property, and the motor never runs; a
// valid timed move then runs its own length, not a refused one's.
void TestIndiCommands::numbersThatDoNotFitStartNothing()
{
    QFETCH(QList<Sent>, before);
    QFETCH(Sent, refused);
    QVERIFY(connected());
    for (const Sent &message : before)
        send(message);
    // The setup's answers are read before the mark, so `from` sees only what answers the refused
    // command.
    QVERIFY(driver().settle());
    const qsizetype from = driver().mark();
    send(refused);
    // The refusal must come as Alert on the same property, with a message that starts with
    // "Refused".
    const auto answer = driver().waitForState(refused.property, QStringLiteral("Alert"), from);
    QVERIFY2(answer, "not refused");
    QVERIFY2(answer->text().startsWith(QLatin1String("Refused")), qPrintable(answer->text()));
    // Gives a late Busy or motor start half a second to show up before the checks below.
    driver().readFor(500);
    // With a timeout of 0, only messages already read are searched.
    QVERIFY(!driver().waitForState(refused.property, QStringLiteral("Busy"), from, 0));
    // None of the setup messages runs the motor (sync, maximum, direction), so any run here came
    // from the refused command.
    QCOMPARE(motorRunCount(), 0);

    const qsizetype timed = driver().mark();
    driver().newNumber(kTimer, {{kTimerValue, 120}});
    // waitForEnd rather than the first non-Busy update, so a stray state change cannot pass for
    // the move's end.
    const auto end = driver().waitForEnd(kTimer, timed);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    const QList<MotorRun> runs = motorRuns(driver().simCalls());
    QCOMPARE(runs.size(), 1);
    // Exactly one run, lasting 120 ± 20 ms. A run of 70000 or 99999 ms from a refused timer row
    // would fail this, as would a second run.
    QVERIFY2(std::fabs(*runs[0].offMs - runs[0].onMs - 120) <= 20, "the motor ran another length");
}

// Ekos takes Alert on the position for a focuser fault, and a script waits
// for the property to leave Busy: neither may see another command's refusal.
void TestIndiCommands::commandsRefusedDuringAMoveLeaveItAlone()
{
    QVERIFY(connected());
    const qsizetype from = driver().mark();
    // 6000 steps out keeps the move running long enough for all eight refused commands to arrive
    // during it.
    const double target = kStartSteps + 6000;
    driver().newNumber(kAbsolute, {{kAbsoluteValue, target}});
    QVERIFY(driver().waitForState(kAbsolute, QStringLiteral("Busy"), from));
    // The commands go out only once the motor runs, so they meet a move under way rather than one
    // still starting.
    QVERIFY(driver().waitForMotorOn());
    const QList<Sent> refused = {number(kAbsolute, kAbsoluteValue, kStartSteps),
                                 number(kAbsolute, kAbsoluteValue, kNaN),
                                 number(kRelative, kRelativeValue, 100),
                                 number(kTimer, kTimerValue, 500),
                                 number(kSync, kSyncValue, 0),
                                 choice(QStringLiteral("FOCUS_REVERSE_MOTION"), QStringLiteral("INDI_ENABLED")),
                                 choice(QStringLiteral("CALIBRATE"), QStringLiteral("CALIBRATE")),
                                 choice(QStringLiteral("Goto"), QStringLiteral("Preset 1"))};
    for (const Sent &message : refused)
        send(message);
    // Waits for the update that leaves Busy for good; the refusals arriving meanwhile must not end
    // the move early.
    const auto end = driver().waitForEnd(kAbsolute, from, 30000);
    QVERIFY2(end, "the move never ended");
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    QVERIFY(std::fabs(end->number(kAbsoluteValue) - target) <= 1);
    // Two of the refused commands target this very property, yet none of its updates since the
    // move began may show Alert.
    for (const IndiMessage &update : driver().updatesOf(kAbsolute, from))
        QVERIFY2(update.state() != QLatin1String("Alert"), qPrintable(update.text()));
    // The others were not running: they say why they were refused.
    for (const QString &other : {kRelative, kTimer, kSync}) {
        // Relative, timer and sync were idle, so their own state carries the refusal, and its text
        // names the focuser as busy.
        const auto refusal = driver().waitForState(other, QStringLiteral("Alert"), from, 0);
        QVERIFY2(refusal && refusal->text().contains(QLatin1String("busy")), qPrintable(other));
    }
    // One move, to the first target only.
    QVERIFY(endsWithMotorOff(driver().simCalls()));
    // The refused reverse switch was not applied.
    QCOMPARE(driver().latest(QStringLiteral("FOCUS_REVERSE_MOTION"))->onSwitch(), QStringLiteral("INDI_DISABLED"));
}

void TestIndiCommands::aCutMoveLeavesNothingBusy_data()
{
    // Each move is long enough (20 s, or 30000 steps) to still be running when the disconnect cuts
    // it.
    QTest::addColumn<Sent>("move");
    QTest::addRow("timed") << number(kTimer, kTimerValue, 20000);
    QTest::addRow("relative") << number(kRelative, kRelativeValue, 30000);
    QTest::addRow("absolute") << number(kAbsolute, kAbsoluteValue, kStartSteps + 30000);
}

void TestIndiCommands::aCutMoveLeavesNothingBusy()
{
    QFETCH(Sent, move);
    QVERIFY(connected());
    // Outward, so the timed and relative moves head away from 0, starting at 50000.
    driver().newSwitch(kMotion, QStringLiteral("FOCUS_OUTWARD"));
    send(move);
    QVERIFY(driver().waitForMotorOn());
    const qsizetype cut = driver().mark();
    driver().newSwitch(kConnection, QStringLiteral("DISCONNECT"));
    // The disconnect counts as done once CONNECTION shows DISCONNECT On; by then the simulator log
    // must end with the motor off.
    QVERIFY(driver().waitFor(
        [](const IndiMessage &m) { return m.name() == kConnection && m.onSwitch() == QLatin1String("DISCONNECT"); },
        cut));
    QVERIFY(endsWithMotorOff(driver().simCalls()));
    const qsizetype from = driver().mark();
    driver().newSwitch(kConnection, QStringLiteral("CONNECT"));
    QVERIFY(driver().waitForState(kConnection, QStringLiteral("Ok"), from, 10000));
    // Lets the reconnect's definitions and first updates arrive before the polling period is
    // waited out.
    QVERIFY(driver().settle());
    // If polling were to report a leftover move, a Busy update would appear within this time.
    driver().readFor(700); // a polling period
    for (const QString &name : {kAbsolute, kRelative, kTimer}) {
        const auto shown = driver().latest(name);
        QVERIFY2(shown, qPrintable(name));
        QVERIFY2(shown->state() != QLatin1String("Busy"), qPrintable(name));
    }
}

void TestIndiCommands::theLimitsFollowTheMaximum()
{
    QVERIFY(connected());
    qsizetype from = driver().mark();
    // Beyond the maximum of 127000: the position stays.
    driver().newNumber(kSync, {{kSyncValue, 200000}});
    // 200000 exceeds the maximum of 127000, so the sync is refused.
    QVERIFY(driver().waitForState(kSync, QStringLiteral("Alert"), from));
    // Long enough for a polling update, so latest() shows a fresh reading rather than the
    // connect-time value.
    driver().readFor(600);
    QCOMPARE(driver().latest(kAbsolute)->number(kAbsoluteValue), kStartSteps);

    // Below where the focuser stands: the maximum stays.
    from = driver().mark();
    // 20000 is below the position of 50000. The refusal's text must name that position, and the
    // maximum must stay at 127000.
    driver().newNumber(kMaximum, {{kMaximumValue, 20000}});
    const auto below = driver().waitForState(kMaximum, QStringLiteral("Alert"), from);
    QVERIFY(below);
    QVERIFY2(below->text().contains(QLatin1String("50000")), qPrintable(below->text()));
    QCOMPARE(driver().latest(kMaximum)->number(kMaximumValue), 127000.0);

    from = driver().mark();
    // 60000 is above the position, so it is accepted.
    driver().newNumber(kMaximum, {{kMaximumValue, 60000}});
    QVERIFY(driver().waitForState(kMaximum, QStringLiteral("Ok"), from));
    QVERIFY(driver().settle());
    for (const auto &[property, member] : QList<QPair<QString, QString>>{{kAbsolute, kAbsoluteValue},
                                                                         {kSync, kSyncValue},
                                                                         {kRelative, kRelativeValue},
                                                                         {kPresets, QStringLiteral("PRESET_1")}}) {
        // Each of these properties must have been redefined or updated since `from` with a max of
        // 60000 on its member. settle() has already read everything, so a timeout of 0 searches
        // only what is there.
        const auto limits = driver().waitFor(
            [&](const IndiMessage &m) {
                return m.name() == property
                       && m.members.value(member).attributes.value(QStringLiteral("max")) == QLatin1String("60000");
            },
            from, 0);
        QVERIFY2(limits, qPrintable(property));
    }
}

void TestIndiCommands::presetsAndBacklashSurviveAReconnect()
{
    QVERIFY(connected());
    // Three presets and a backlash of 120 steps, set while connected and read back after the
    // reconnect below.
    driver().newNumber(kPresets, {{QStringLiteral("PRESET_1"), 41000},
                                  {QStringLiteral("PRESET_2"), 42000},
                                  {QStringLiteral("PRESET_3"), 43000}});
    driver().newNumber(kBacklashSteps, {{QStringLiteral("FOCUS_BACKLASH_VALUE"), 120}});
    // Both settings are answered before the disconnect, so they are taken before the link goes
    // down.
    QVERIFY(driver().settle());
    driver().newSwitch(kConnection, QStringLiteral("DISCONNECT"));
    QVERIFY(driver().settle());
    const qsizetype from = driver().mark();
    driver().newSwitch(kConnection, QStringLiteral("CONNECT"));
    // A reconnect reopens the simulated adapter, so it gets up to 10 s.
    QVERIFY(driver().waitForState(kConnection, QStringLiteral("Ok"), from, 10000));
    QVERIFY(driver().settle());
    const auto presets = driver().latest(kPresets);
    QVERIFY(presets);
    QCOMPARE(presets->number(QStringLiteral("PRESET_1")), 41000.0);
    QCOMPARE(presets->number(QStringLiteral("PRESET_2")), 42000.0);
    QCOMPARE(presets->number(QStringLiteral("PRESET_3")), 43000.0);
    QCOMPARE(driver().latest(kBacklashSteps)->number(QStringLiteral("FOCUS_BACKLASH_VALUE")), 120.0);
}

void TestIndiCommands::eachGetPropertiesDefinesEachPropertyOnce()
{
    QVERIFY(driver().start());
    for (int round = 0; round < 3; ++round) {
        const qsizetype from = driver().mark();
        driver().getProperties();
        // Each round waits for CONFIG_PROCESS before counting, then settles so that the whole
        // answer is counted.
        QVERIFY(
            driver().waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("CONFIG_PROCESS"); }, from));
        QVERIFY(driver().settle());
        QMap<QString, int> definitions;
        for (qsizetype i = from; i < driver().mark(); ++i) {
            const IndiMessage &m = driver().messages()[i];
            // DRIVER_INFO is left out of the count.
            if (m.isDefinition() && m.name() != QLatin1String("DRIVER_INFO"))
                ++definitions[m.name()];
        }
        // Checked on its own because value() gives 0 for a name never defined, and the loop below
        // would let a missing ADAPTER_LIBRARY pass.
        QCOMPARE(definitions.value(QStringLiteral("ADAPTER_LIBRARY")), 1);
        for (auto it = definitions.cbegin(); it != definitions.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
}

void TestIndiCommands::anotherDevicesGetPropertiesIsNotAnswered()
{
    QVERIFY(driver().start());
    // No getProperties has been sent yet, so any message read would be an answer to the other
    // device's request.
    driver().send("<getProperties version='1.7' device='Other'/>\n");
    driver().readFor(500);
    QVERIFY(driver().messages().isEmpty());
    // Its own device's are.
    driver().getProperties();
    // The message list was empty, so index 0 covers the whole answer.
    QVERIFY(driver().waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("CONNECTION"); }, 0));
}

void TestIndiCommands::aCalibrateSwitchSentOffStartsNothing()
{
    QVERIFY(connected());
    // The switch names CALIBRATE but sends it Off.
    driver().send("<newSwitchVector device='Nelvaris' name='CALIBRATE'><oneSwitch name='CALIBRATE'>Off</oneSwitch>"
                  "</newSwitchVector>\n");
    // A full second for a calibration to start if the Off switch were taken as a request.
    driver().readFor(1000);
    QCOMPARE(motorRunCount(), 0);
    // Searching from 0 with no wait covers every message since the driver started.
    QVERIFY(!driver().waitForState(QStringLiteral("CALIBRATE"), QStringLiteral("Busy"), 0, 0));
}

void TestIndiCommands::backlashCompensationChoosesTheLastApproach_data()
{
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("lastForward");
    // The final approach is outward by default; this move goes inward.
    QTest::addRow("enabled: always from the configured side") << QStringLiteral("INDI_ENABLED") << true;
    // With compensation disabled, the last run keeps the move's own inward direction.
    QTest::addRow("disabled: from the side the move comes from") << QStringLiteral("INDI_DISABLED") << false;
}

void TestIndiCommands::backlashCompensationChoosesTheLastApproach()
{
    QFETCH(QString, toggle);
    QFETCH(bool, lastForward);
    QVERIFY(connected());
    const auto shown = driver().latest(kBacklashToggle);
    QVERIFY(shown);
    // The calibrated configuration starts with compensation enabled, so the enabled row changes
    // nothing.
    QCOMPARE(shown->onSwitch(), QStringLiteral("INDI_ENABLED"));
    driver().newSwitch(kBacklashToggle, toggle);
    QVERIFY(driver().settle());
    const auto end = driver().moveTo(kStartSteps - 1500);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    // Only the simulator's last motor run is checked: its direction is the final approach.
    QCOMPARE(motorRuns(driver().simCalls()).last().forward, lastForward);
}

void TestIndiCommands::theStepSizeFollowsTheMicrometersUnit()
{
    QVERIFY(connected());
    // The definition came during connectSimulated, so it is searched from 0 with no wait.
    const auto step = driver().waitFor(
        [](const IndiMessage &m) { return m.name() == QLatin1String("STEP_SIZE") && m.isDefinition(); }, 0, 0);
    QVERIFY(step);
    QCOMPARE(step->attributes.value(QStringLiteral("perm")), QStringLiteral("ro"));
    QCOMPARE(step->number(QStringLiteral("STEP_SIZE_UM")), 0.1);
    const qsizetype from = driver().mark();
    driver().newSwitch(QStringLiteral("MICROMETER_UNIT"), QStringLiteral("UNIT_INCH"));
    const auto inch = driver().waitFor(
        [](const IndiMessage &m) { return m.name() == QLatin1String("STEP_SIZE") && m.isUpdate(); }, from);
    QVERIFY(inch);
    // The update that follows the inch unit must show 2.54.
    QCOMPARE(inch->number(QStringLiteral("STEP_SIZE_UM")), 2.54);
}

// A configuration written by hand or by an older driver: the values that
// are no number, or out of range, are ignored with a message.
void TestIndiCommands::badStoredValuesFallBackToTheirDefaults()
{
    QByteArray config = calibrated_;
    const QByteArray bad = "<newNumberVector device='Nelvaris' name='POLLING_PERIOD'>"
                           "<oneNumber name='PERIOD_MS'>nan</oneNumber></newNumberVector>\n"
                           "<newNumberVector device='Nelvaris' name='FOCUS_MAX'>"
                           "<oneNumber name='FOCUS_MAX_VALUE'>nan</oneNumber></newNumberVector>\n"
                           "<newNumberVector device='Nelvaris' name='POSITIONER_TOLERANCE'>"
                           "<oneNumber name='TOLERANCE'>inf</oneNumber></newNumberVector>\n";
    // The bad entries go inside the root element, as the driver's own entries are.
    config.replace("</INDIDriver>", bad + "</INDIDriver>");
    // Without this check, a configuration lacking "</INDIDriver>" would hold no bad values and the
    // test would pass without testing anything.
    QVERIFY(config.contains(bad));
    driver_ = std::make_unique<DriverProcess>();
    QVERIFY(driver().useConfiguration(config));
    QVERIFY(driver().start() && driver().connectSimulated());
    // The defaults are a polling period of 500 ms, a maximum of 127000 and a tolerance of 1.
    QCOMPARE(driver().latest(QStringLiteral("POLLING_PERIOD"))->number(QStringLiteral("PERIOD_MS")), 500.0);
    QCOMPARE(driver().latest(kMaximum)->number(kMaximumValue), 127000.0);
    QCOMPARE(driver().latest(QStringLiteral("POSITIONER_TOLERANCE"))->number(QStringLiteral("TOLERANCE")), 1.0);
    // A move still ends Ok, so the ignored values leave the stored calibration usable.
    const auto end = driver().moveTo(kStartSteps + 500);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
}

// The adapter accepts the off command of opening, then refuses every one:
// the timed move, abort and disconnect all say so rather than "Done".
void TestIndiCommands::aRefusedMotorOffIsReportedUntilItGoesThrough()
{
    // With ZELCOR_SIM_OFF_FAIL_AFTER=1 the simulator accepts the first off command, sent at
    // opening, and refuses every later one.
    QVERIFY(connected({{QStringLiteral("ZELCOR_SIM_OFF_FAIL_AFTER"), QStringLiteral("1")}}));
    qsizetype from = driver().mark();
    driver().newSwitch(kMotion, QStringLiteral("FOCUS_OUTWARD"));
    driver().newNumber(kTimer, {{kTimerValue, 300}});
    // The timed move ends, but in Alert with the reason, and the position goes Alert with it.
    const auto end = driver().waitForEnd(kTimer, from);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Alert"));
    QVERIFY2(end->text().contains(QLatin1String("could not be switched off")), qPrintable(end->text()));
    const auto position = driver().waitForState(kAbsolute, QStringLiteral("Alert"), from);
    QVERIFY(position);

    // The core keeps sending the off command.
    const int offs = countCalls(driver().simCalls(), QStringLiteral("Zelcor_FocuserOff"));
    driver().readFor(300);
    QVERIFY(countCalls(driver().simCalls(), QStringLiteral("Zelcor_FocuserOff")) > offs + 5);

    from = driver().mark();
    driver().newSwitch(kAbort, QStringLiteral("ABORT"));
    // The abort answers with its own update; it is Alert because the motor still could not be
    // switched off.
    const auto abort = driver().waitFor([](const IndiMessage &m) { return m.name() == kAbort && m.isUpdate(); }, from);
    QVERIFY(abort);
    QCOMPARE(abort->state(), QStringLiteral("Alert"));

    from = driver().mark();
    driver().newSwitch(kConnection, QStringLiteral("DISCONNECT"));
    QVERIFY(driver().settle());
    // Up to 3 s for a message that gives both the refused off and the disconnect that was not
    // carried out.
    QVERIFY(driver().waitFor(
        [](const IndiMessage &m) {
            return m.text().contains(QLatin1String("could not be switched off"))
                   && m.text().contains(QLatin1String("Not disconnected"));
        },
        from, 3000));
    // Either CONNECTION was not reported, or it does not show DISCONNECT, or it shows it in Alert.
    // A clean disconnect fails the test.
    QVERIFY(!driver().latest(kConnection) || driver().latest(kConnection)->onSwitch() != QLatin1String("DISCONNECT")
            || driver().latest(kConnection)->state() == QLatin1String("Alert"));
}

// The adapter refuses the off commands for about half a second: the
// position shows Alert meanwhile, and Ok again once the off went through.
void TestIndiCommands::aRefusedMotorOffThatGoesThroughClearsTheAlert()
{
    // The off commands fail 25 times and then go through.
    QVERIFY(connected({{QStringLiteral("ZELCOR_SIM_OFF_FAIL_AFTER"), QStringLiteral("1")},
                       {QStringLiteral("ZELCOR_SIM_OFF_FAILURES"), QStringLiteral("25")}}));
    const qsizetype from = driver().mark();
    driver().newSwitch(kMotion, QStringLiteral("FOCUS_OUTWARD"));
    driver().newNumber(kTimer, {{kTimerValue, 200}});
    QVERIFY(driver().waitForState(kAbsolute, QStringLiteral("Alert"), from));
    const auto cleared = driver().waitFor(
        [](const IndiMessage &m) {
            return m.name() == kAbsolute && m.state() == QLatin1String("Ok")
                   && m.text().contains(QLatin1String("switched off"));
        },
        driver().lastFound() + 1, 5000);
    QVERIFY2(cleared, "the position stayed Alert after the motor went off");
    QVERIFY(endsWithMotorOff(driver().simCalls()));
}

// The micrometer takes 3 s to answer while the motor runs: the driver does
// not read it during the move, so the move runs its length, and the event
// loop answers at once all along.
void TestIndiCommands::aSlowMicrometerDoesNotStretchATimedMove()
{
    // Each micrometer reading blocks for 3 s while the motor runs.
    QVERIFY(connected({{QStringLiteral("ZELCOR_SIM_MIC_BLOCK_MS"), QStringLiteral("3000")}}));
    const qsizetype from = driver().mark();
    driver().newSwitch(kMotion, QStringLiteral("FOCUS_OUTWARD"));
    driver().newNumber(kTimer, {{kTimerValue, 2000}});
    QVERIFY(driver().waitForMotorOn());
    QElapsedTimer answer;
    answer.start();
    QVERIFY(driver().settle());
    // Under a second, although one reading alone takes 3 s, so no reading holds up the answers.
    QVERIFY2(answer.elapsed() < 1000, qPrintable(QString::number(answer.elapsed())));
    const auto end = driver().waitForEnd(kTimer, from);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
    const MotorRun run = motorRuns(driver().simCalls()).last();
    // The motor ran 2000 ± 20 ms, so blocked readings did not lengthen the run.
    QVERIFY2(std::fabs(*run.offMs - run.onMs - 2000) <= 20, qPrintable(QString::number(*run.offMs - run.onMs)));
}

// A move to a position reads the micrometer all along to trim its end; each
// reading takes 150 ms here, so an abort nearly always comes while one is in
// flight. The motor goes off all the same, and the move ends where the
// focuser came to rest, read after the off.
void TestIndiCommands::anAbortIsNotHeldByASlowReading()
{
    QVERIFY(connected({{QStringLiteral("ZELCOR_SIM_MIC_BLOCK_MS"), QStringLiteral("150")}}));
    double bestLatency = 1e9;
    // Up to three tries, stopping once one stops within 20 ms. The best of the tries is kept, so
    // one delay in scheduling does not fail the test.
    for (int attempt = 0; attempt < 3 && bestLatency > 20; ++attempt) {
        driver().newNumber(kAbsolute, {{kAbsoluteValue, kStartSteps + 40000}});
        QVERIFY2(driver().waitForMotorOn(), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        // 400 ms into the move, with readings taking 150 ms each, at least one reading has been
        // taken and another is likely in flight.
        QTest::qWait(400);
        const qsizetype from = driver().mark();
        // Time since the test saw the motor start, taken just before the abort is sent.
        const qint64 beforeAbortNs = sinceOn.nsecsElapsed();
        driver().newSwitch(kAbort, QStringLiteral("ABORT"));
        const auto end = driver().waitForEnd(kAbsolute, from, 5000);
        QVERIFY2(end, "the move did not end on abort");
        // An aborted move ends Idle, not Ok.
        QCOMPARE(end->state(), QStringLiteral("Idle"));
        const QList<SimCall> calls = driver().simCalls();
        QVERIFY(endsWithMotorOff(calls));
        // The last simulator call is a micrometer reading, so the end position was read after the
        // motor went off.
        QCOMPARE(calls.last().name, QStringLiteral("Zelcor_MicPosition"));
        const MotorRun last = motorRuns(calls).last();
        // Run length minus the abort's time after motor-on, in ms. On at 0, abort at 400.3 and off
        // at 414.0 give 13.7 ms.
        bestLatency = std::min(bestLatency, *last.offMs - last.onMs - beforeAbortNs / 1e6);
    }
    QVERIFY2(bestLatency <= 20, qPrintable(QStringLiteral("the motor stopped %1 ms after abort").arg(bestLatency)));
}

// Two drivers for one adapter: the second is refused before it sends the
// adapter anything, and its CONNECTION says who holds the adapter.
void TestIndiCommands::aSecondDriverIsToldWhoHoldsTheAdapter()
{
    QTemporaryDir run;
    // Both drivers run with the same XDG_RUNTIME_DIR; each keeps its own scratch home and
    // simulator log.
    const DriverProcess::Environment shared = {{QStringLiteral("XDG_RUNTIME_DIR"), run.path()}};
    QVERIFY(connected(shared));
    DriverProcess second(shared);
    QVERIFY(second.start());
    const qsizetype from = second.mark();
    second.getProperties();
    QVERIFY(second.waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("SIMULATION"); }, from));
    second.newSwitch(QStringLiteral("SIMULATION"), QStringLiteral("ENABLE"));
    second.newSwitch(kConnection, QStringLiteral("CONNECT"));
    const auto refused = second.waitFor(
        [](const IndiMessage &m) { return m.text().contains(QLatin1String("in use by indi_nelvaris_focus, process")); },
        from, 10000);
    QVERIFY2(refused, "the second driver was not told who holds the adapter");
    QVERIFY(second.waitForState(kConnection, QStringLiteral("Alert"), from, 5000));
    // The second driver's own simulator log shows it never opened the adapter.
    QCOMPARE(countCalls(second.simCalls(), QStringLiteral("Zelcor_Open")), 0);
    // The first still works the focuser.
    const auto end = driver().moveTo(kStartSteps + 300);
    QVERIFY(end);
    QCOMPARE(end->state(), QStringLiteral("Ok"));
}

// The driver installed without the window's package, which brings the
// simulated focuser: the simulation switch says what is missing.
void TestIndiCommands::aMissingSimulatorIsNamedAsSuch()
{
    QTemporaryDir alone;
    // A copy of the driver on its own in a temporary folder, with nothing beside it.
    const QString copy = alone.filePath(QStringLiteral("indi_nelvaris_focus"));
    QVERIFY(QFile::copy(DriverProcess::executable(), copy));
    const QByteArray installed = qgetenv("NELVARIS_INDI_DRIVER");
    // Points NELVARIS_INDI_DRIVER at the copy only while start() runs. It is restored before any
    // QVERIFY, because a failed QVERIFY returns and would leave it pointing at the copy for later
    // tests.
    qputenv("NELVARIS_INDI_DRIVER", copy.toLocal8Bit());
    DriverProcess lonely;
    const bool started = lonely.start();
    qputenv("NELVARIS_INDI_DRIVER", installed);
    QVERIFY(started);
    lonely.getProperties();
    QVERIFY(lonely.waitFor([](const IndiMessage &m) { return m.name() == QLatin1String("SIMULATION"); }, 0));
    lonely.newSwitch(QStringLiteral("SIMULATION"), QStringLiteral("ENABLE"));
    lonely.newSwitch(kConnection, QStringLiteral("CONNECT"));
    QVERIFY(lonely.waitFor(
        [](const IndiMessage &m) { return m.text().contains(QLatin1String("simulated focuser is not installed")); },
        0));
    // The refusal is what the test looks for, and CONNECTION must never have reached Ok.
    QVERIFY(!lonely.waitForState(kConnection, QStringLiteral("Ok"), 0, 0));
}

QTEST_GUILESS_MAIN(TestIndiCommands)
#include "test_indi_commands.moc"
