// The focuser core against the simulated focuser, in real time: moves that
// arrive from the configured side, a stall at an end stop, a stop during a
// move, readings that drop out, targets outside the limits, the length of a
// timed move, the watchdog, and the motor switched off when the core goes.

#include "focuser/Focuser.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/Watchdog.h"
#include "support/SimulatorLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

using namespace focuser;

namespace {
constexpr int kMoveTimeoutMs = 20000;

struct LoggedCall {
    double ms;
    QString name;
};

struct Run {
    double onMs, offMs;
    bool forward;
};
} // namespace

class TestFocuserCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void arrivesFromTheConfiguredSide_data();
    void arrivesFromTheConfiguredSide();
    void aStartLaterThanTheModelSaysIsWaitedOut();
    void theServersRuleMovesOneStepAndReportsTheTarget();
    void aStallAtAnEndStopIsReportedWithTheMotorOff();
    void stopEndsAMoveAtOnce_data();
    void stopEndsAMoveAtOnce();
    void readingsThatDropOutDoNotMislead_data();
    void readingsThatDropOutDoNotMislead();
    void aTargetOutsideTheLimitsIsRefusedWithoutAMotorCommand_data();
    void aTargetOutsideTheLimitsIsRefusedWithoutAMotorCommand();
    void unusableSettingsAreRefused_data();
    void unusableSettingsAreRefused();
    void aTimedMoveOf100MsRuns100Ms();
    void theWatchdogEndsARunNobodyEnds();
    void destroyingTheCoreSwitchesTheMotorOff();
    void anAdapterThatDoesNotAnswerIsNotOpened_data();
    void anAdapterThatDoesNotAnswerIsNotOpened();
    void readingsLedAndPwm();

private:
    // A core open on the simulated focuser with these model parameters, the
    // focuser at rest at `position`, with the model's true motion.
    void openAt(double position, const SimulatorLibrary::Parameters &parameters = {});
    MotionModel trueModel(const std::vector<int> &speeds) const;
    double displayed() const { return std::round(sim_.Position() * 1e4) / 1e4; }
    QList<Run> motorRuns() const;
    QList<LoggedCall> loggedCalls() const;
    bool waitForMotorOn();

    SimulatorLibrary sim_;
    QTemporaryDir scratch_;
    QString logPath_;
    std::unique_ptr<Focuser> focuser_;
};

void TestFocuserCore::initTestCase()
{
    QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString()));
    QVERIFY(scratch_.isValid());
    logPath_ = scratch_.filePath(QStringLiteral("calls.log"));
}

void TestFocuserCore::cleanup()
{
    focuser_.reset();
}

void TestFocuserCore::openAt(double position, const SimulatorLibrary::Parameters &parameters)
{
    focuser_.reset();
    QFile::remove(logPath_);
    SimulatorLibrary::Parameters all = parameters;
    all.append({"ZELCOR_SIM_LOG", logPath_.toLocal8Bit()});
    sim_.configure(all);
    sim_.SetPosition(position);
    focuser_ = std::make_unique<Focuser>();
    QVERIFY2(focuser_->open(sim_.path().toStdString()), focuser_->lastError().c_str());
    PositionerSettings settings;
    settings.maxPosition = 13.5; // beyond the simulated end stop at 12.7
    focuser_->setPositionerSettings(settings);
    focuser_->setMotionModel(trueModel({settings.fastSpeed, settings.fineSpeed}));
    sim_.ClearMotorLog();
}

MotionModel TestFocuserCore::trueModel(const std::vector<int> &speeds) const
{
    MotionModel model;
    for (int speed : speeds) {
        const auto motion = [&](bool forward) {
            return Motion{sim_.TrueRateIn(speed, forward ? 1 : 0), sim_.TrueDeadTime(speed), sim_.TrueSlack(speed),
                          sim_.TrueCoastMs()};
        };
        model.speeds.push_back({speed, motion(true), motion(false)});
    }
    return model;
}

QList<Run> TestFocuserCore::motorRuns() const
{
    QList<Run> runs;
    for (int i = 0; i < sim_.MotorLogSize(); ++i) {
        Run r{};
        int forward = 0, speed = 0;
        sim_.MotorLogEntry(i, &r.onMs, &r.offMs, &forward, &speed);
        r.forward = forward != 0;
        runs << r;
    }
    return runs;
}

QList<LoggedCall> TestFocuserCore::loggedCalls() const
{
    QFile file(logPath_);
    QList<LoggedCall> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            calls << LoggedCall{parts[0].toDouble(), QString::fromLatin1(parts[1])};
    }
    return calls;
}

bool TestFocuserCore::waitForMotorOn()
{
    return QTest::qWaitFor([&] { return sim_.MotorOn() != 0; }, 5000);
}

void TestFocuserCore::arrivesFromTheConfiguredSide_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("target");
    QTest::addColumn<QByteArray>("slackMs");
    QTest::newRow("from below, moving up") << int(Side::Below) << 5.0 << 5.1234 << QByteArray("1");
    QTest::newRow("from below, moving down first") << int(Side::Below) << 5.3 << 5.1234 << QByteArray("1");
    QTest::newRow("from above, moving down") << int(Side::Above) << 5.3 << 5.1234 << QByteArray("1");
    QTest::newRow("from above, moving up first") << int(Side::Above) << 5.0 << 5.1234 << QByteArray("1");
    QTest::newRow("40 ms slack, moving down first") << int(Side::Below) << 5.3 << 5.1234 << QByteArray("40");
    QTest::newRow("a few digits away") << int(Side::Below) << 5.1229 << 5.1234 << QByteArray("1");
}

void TestFocuserCore::arrivesFromTheConfiguredSide()
{
    QFETCH(int, side);
    QFETCH(double, start);
    QFETCH(double, target);
    QFETCH(QByteArray, slackMs);
    openAt(start, {{"ZELCOR_SIM_SLACK_MS", slackMs}});
    PositionerSettings settings = focuser_->positionerSettings();
    settings.approachFrom = Side(side);
    focuser_->setPositionerSettings(settings);
    focuser_->setMotionModel(trueModel({settings.fastSpeed, settings.fineSpeed}));

    QVERIFY(focuser_->startMoveTo(target));
    QVERIFY(focuser_->waitIdle(kMoveTimeoutMs));
    const Result r = focuser_->status().last;
    QCOMPARE(r.outcome, Outcome::Arrived);
    QVERIFY2(std::fabs(displayed() - target) <= kMicDigit + 1e-9, qPrintable(QString::number(displayed(), 'f', 5)));
    QVERIFY(std::fabs(r.distance) <= settings.tolerance);
    const QList<Run> runs = motorRuns();
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs.last().forward, Side(side) == Side::Below);
    QCOMPARE(sim_.MotorOn(), 0);
}

// The servers' rule: a move to a target one digit away, within the
// tolerance, is still made; the position reported is then the target while
// the readings stay within the tolerance, and a move to it again does
// nothing. Without the rule (the window's go-to) the target counts as
// reached at once.
void TestFocuserCore::theServersRuleMovesOneStepAndReportsTheTarget()
{
    for (const bool rule : {false, true}) {
        openAt(5.0);
        PositionerSettings settings = focuser_->positionerSettings();
        settings.moveUnlessAtTarget = rule;
        // One digit, with room for the binary fractions, as the servers set it.
        settings.tolerance = 1.01 * kMicDigit;
        focuser_->setPositionerSettings(settings);
        const double target = 5.0001;
        QVERIFY(focuser_->startMoveTo(target));
        QVERIFY(focuser_->waitIdle(kMoveTimeoutMs));
        QCOMPARE(focuser_->status().last.outcome, Outcome::Arrived);
        QCOMPARE(motorRuns().isEmpty(), !rule);
        QCOMPARE(settledPosition(focuser_->status()), std::optional<double>(target));
        if (!rule)
            continue;
        const int runs = int(motorRuns().size());
        QVERIFY(focuser_->startMoveTo(target));
        QVERIFY(focuser_->waitIdle(kMoveTimeoutMs));
        QCOMPARE(focuser_->status().last.outcome, Outcome::Arrived);
        QCOMPARE(int(motorRuns().size()), runs);
        // Moved away by hand: the readings tell where it is now.
        sim_.SetPosition(5.0100);
        const std::optional<double> read = focuser_->readPosition();
        QVERIFY(read);
        QCOMPARE(settledPosition(focuser_->status()), read);
    }
}

void TestFocuserCore::aStartLaterThanTheModelSaysIsWaitedOut()
{
    openAt(5.0);
    // The model expects the travel 20 ms sooner than it comes: the run is
    // kept going until the readings show it, then ended on the target.
    MotionModel model = focuser_->motionModel();
    for (SpeedModel &s : model.speeds)
        s.forward.deadMs -= 20;
    focuser_->setMotionModel(model);
    QVERIFY(focuser_->startMoveTo(5.0040));
    QVERIFY(focuser_->waitIdle(kMoveTimeoutMs));
    const Result r = focuser_->status().last;
    QCOMPARE(r.outcome, Outcome::Arrived);
    QVERIFY(std::fabs(displayed() - 5.0040) <= kMicDigit + 1e-9);
    // The first run was not ended at its planned length, before the travel
    // began, but went on into it.
    const QList<Run> runs = motorRuns();
    QVERIFY(!runs.isEmpty());
    const double firstMs = runs[0].offMs - runs[0].onMs;
    QVERIFY2(firstMs > sim_.TrueDeadTime(255) + sim_.TrueSlack(255), qPrintable(QString::number(firstMs)));
}

void TestFocuserCore::aStallAtAnEndStopIsReportedWithTheMotorOff()
{
    openAt(12.6);
    QVERIFY(focuser_->startMoveTo(13.0));
    QVERIFY(focuser_->waitIdle(kMoveTimeoutMs));
    const Result r = focuser_->status().last;
    QCOMPARE(r.outcome, Outcome::Stalled);
    QCOMPARE(sim_.MotorOn(), 0);
    QVERIFY(r.position && std::fabs(*r.position - 12.7) < 2 * kMicDigit);
    // Cut soon after the end stop: the run would have taken 2 s to reach 13.
    const QList<Run> runs = motorRuns();
    QCOMPARE(runs.size(), 1);
    QVERIFY2(runs[0].offMs - runs[0].onMs < 1000, qPrintable(QString::number(runs[0].offMs - runs[0].onMs)));
}

void TestFocuserCore::stopEndsAMoveAtOnce_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("timed move") << int(Operation::TimedMove);
    QTest::newRow("move to") << int(Operation::MoveTo);
}

void TestFocuserCore::stopEndsAMoveAtOnce()
{
    QFETCH(int, operation);
    openAt(5.0);
    QVERIFY(Operation(operation) == Operation::TimedMove ? focuser_->startTimedMove(Direction::Forward, 255, 5000)
                                                         : focuser_->startMoveTo(6.0));
    QVERIFY(waitForMotorOn());
    QTest::qWait(200);
    const double stopAt = sim_.Now();
    focuser_->stop();
    QCOMPARE(sim_.MotorOn(), 0);
    QVERIFY(focuser_->waitIdle(2000));
    QCOMPARE(focuser_->status().last.outcome, Outcome::Cancelled);
    const QList<Run> runs = motorRuns();
    QCOMPARE(runs.size(), 1);
    // The off goes out from the stopping thread itself, at once (10 ms leaves
    // room for a loaded machine to preempt this thread).
    QVERIFY2(runs[0].offMs >= stopAt && runs[0].offMs - stopAt < 10.0,
             qPrintable(QString::number(runs[0].offMs - stopAt)));
    // Nothing starts the motor again.
    QTest::qWait(100);
    QCOMPARE(sim_.MotorLogSize(), 1);
}

void TestFocuserCore::readingsThatDropOutDoNotMislead_data()
{
    QTest::addColumn<QByteArray>("dropout");
    QTest::addColumn<int>("droppedMidMove");
    QTest::newRow("a long dropout mid-move") << QByteArray("0") << 300;
    QTest::newRow("30 % of readings garbled") << QByteArray("0.3") << 0;
}

void TestFocuserCore::readingsThatDropOutDoNotMislead()
{
    QFETCH(QByteArray, dropout);
    QFETCH(int, droppedMidMove);
    openAt(5.0, {{"ZELCOR_SIM_DROPOUT", dropout}, {"ZELCOR_SIM_SEED", "7"}});
    const double target = 5.2345;
    QVERIFY(focuser_->startMoveTo(target));
    if (droppedMidMove > 0) {
        QVERIFY(waitForMotorOn());
        QTest::qWait(300);
        sim_.DropReadings(droppedMidMove);
    }
    QVERIFY(focuser_->waitIdle(kMoveTimeoutMs));
    QCOMPARE(focuser_->status().last.outcome, Outcome::Arrived);
    QVERIFY2(std::fabs(displayed() - target) <= kMicDigit + 1e-9, qPrintable(QString::number(displayed(), 'f', 5)));
}

void TestFocuserCore::aTargetOutsideTheLimitsIsRefusedWithoutAMotorCommand_data()
{
    QTest::addColumn<double>("target");
    QTest::newRow("below the lower limit") << -0.0001;
    QTest::newRow("above the upper limit") << 13.5001;
    QTest::newRow("not a number") << std::nan("");
}

void TestFocuserCore::aTargetOutsideTheLimitsIsRefusedWithoutAMotorCommand()
{
    QFETCH(double, target);
    openAt(5.0);
    const qsizetype callsBefore = loggedCalls().size();
    QVERIFY(!focuser_->startMoveTo(target));
    const Status s = focuser_->status();
    QCOMPARE(s.last.outcome, Outcome::Refused);
    QVERIFY(!s.busy);
    QVERIFY(!s.last.message.empty());
    QTest::qWait(50);
    QCOMPARE(loggedCalls().size(), callsBefore);
    QCOMPARE(sim_.MotorLogSize(), 0);
}

void TestFocuserCore::unusableSettingsAreRefused_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("no tolerance") << 0 << 0.0;
    QTest::newRow("fine speed 0") << 1 << 0.0;
    QTest::newRow("fast speed 256") << 2 << 256.0;
    QTest::newRow("lower limit above the upper") << 3 << 20.0;
    QTest::newRow("no passes") << 4 << 0.0;
}

void TestFocuserCore::unusableSettingsAreRefused()
{
    QFETCH(int, field);
    QFETCH(double, value);
    openAt(5.0);
    PositionerSettings settings = focuser_->positionerSettings();
    switch (field) {
    case 0:
        settings.tolerance = value;
        break;
    case 1:
        settings.fineSpeed = int(value);
        break;
    case 2:
        settings.fastSpeed = int(value);
        break;
    case 3:
        settings.minPosition = value;
        break;
    default:
        settings.maxPasses = int(value);
        break;
    }
    focuser_->setPositionerSettings(settings);
    QVERIFY(!focuser_->startMoveTo(5.1));
    QCOMPARE(focuser_->status().last.outcome, Outcome::Refused);
    QVERIFY(!focuser_->startCalibration());
    QTest::qWait(50);
    QCOMPARE(sim_.MotorLogSize(), 0);
}

void TestFocuserCore::aTimedMoveOf100MsRuns100Ms()
{
    openAt(5.0);
    QList<double> lengths;
    for (int i = 0; i < 5; ++i) {
        const qsizetype from = loggedCalls().size();
        QVERIFY(focuser_->startTimedMove(i % 2 ? Direction::Reverse : Direction::Forward, 255, 100));
        QVERIFY(focuser_->waitIdle(2000));
        const QList<LoggedCall> calls = loggedCalls().mid(from);
        double on = -1, off = -1;
        for (const LoggedCall &c : calls) {
            if (on < 0 && (c.name == u"Zelcor_FocuserForward" || c.name == u"Zelcor_FocuserReverse"))
                on = c.ms;
            else if (on >= 0 && off < 0 && c.name == u"Zelcor_FocuserOff")
                off = c.ms;
        }
        QVERIFY(on >= 0 && off >= 0);
        lengths << off - on;
        // Done when the run kept to its length; a run a loaded machine let
        // go on past the allowance is told as a failure, never as done.
        // (The log's clock and the core's may differ by a fraction of a
        // millisecond right at the allowance.)
        const double late = lengths.last() - (100 + Focuser::kLatePulseMs);
        const Outcome outcome = focuser_->status().last.outcome;
        if (late < -0.5)
            QCOMPARE(outcome, Outcome::Done);
        else if (late > 0.5)
            QCOMPARE(outcome, Outcome::Failed);
        else
            QVERIFY(outcome == Outcome::Done || outcome == Outcome::Failed);
    }
    // None short; the typical one within half a millisecond (a loaded
    // machine may wake the timing thread late now and then).
    for (double length : lengths)
        QVERIFY2(length > 99.5, qPrintable(QString::number(length)));
    std::sort(lengths.begin(), lengths.end());
    QVERIFY2(std::fabs(lengths[2] - 100) <= 0.5, qPrintable(QString::number(lengths[2])));
}

void TestFocuserCore::theWatchdogEndsARunNobodyEnds()
{
    sim_.configure();
    sim_.SetPosition(5.0);
    GuardedAdapter adapter(std::make_unique<ZelcorBinding>(sim_.path()));
    std::string error;
    QVERIFY2(adapter.open(error), error.c_str());
    Watchdog watchdog(adapter);
    sim_.ClearMotorLog();
    const std::optional<GuardedAdapter::MotorStart> start = adapter.startMotor(Direction::Forward, 255);
    QVERIFY(start);
    watchdog.arm(start->run, start->at + std::chrono::milliseconds(30));
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.bites(), 1, 1000);
    QCOMPARE(sim_.MotorOn(), 0);
    const QList<Run> runs = motorRuns();
    QCOMPARE(runs.size(), 1);
    // Not before its time; soon after it (loosely: a loaded machine may wake
    // the watchdog late).
    const double length = runs[0].offMs - runs[0].onMs;
    QVERIFY2(length >= 30 && length < 30 + 50, qPrintable(QString::number(length)));
    // A guard for an earlier run never ends a later one.
    const std::optional<GuardedAdapter::MotorStart> next = adapter.startMotor(Direction::Reverse, 255);
    QVERIFY(next);
    watchdog.arm(start->run, Clock::now());
    QTest::qWait(30);
    QCOMPARE(sim_.MotorOn(), 1);
    adapter.close();
}

void TestFocuserCore::destroyingTheCoreSwitchesTheMotorOff()
{
    openAt(5.0);
    QVERIFY(focuser_->startTimedMove(Direction::Forward, 255, 5000));
    QVERIFY(waitForMotorOn());
    focuser_.reset();
    QCOMPARE(sim_.MotorOn(), 0);
    QStringList tail;
    for (const LoggedCall &c : loggedCalls())
        tail << c.name;
    // The run was cut, and the adapter closed with the motor off and the LED red.
    QVERIFY(tail.size() >= 3);
    QCOMPARE(tail.mid(tail.size() - 3), QStringList({QStringLiteral("Zelcor_FocuserOff"),
                                                     QStringLiteral("Zelcor_LEDRed"), QStringLiteral("Zelcor_Close")}));
    const QList<Run> runs = motorRuns();
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs[0].offMs - runs[0].onMs < 1000);
}

void TestFocuserCore::anAdapterThatDoesNotAnswerIsNotOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("absent");
    QTest::newRow("no such library") << scratch_.filePath(QStringLiteral("none.so")) << false;
    QTest::newRow("adapter unplugged") << sim_.path() << true;
    // One that would load the simulated focuser from here.
    QTest::newRow("a relative path") << QDir::current().relativeFilePath(sim_.path()) << false;
}

void TestFocuserCore::anAdapterThatDoesNotAnswerIsNotOpened()
{
    QFETCH(QString, path);
    QFETCH(bool, absent);
    sim_.configure({{"ZELCOR_SIM_ABSENT", absent ? "1" : "0"}});
    Focuser focuser;
    QVERIFY(!focuser.open(path.toStdString()));
    QVERIFY(!focuser.isOpen());
    QVERIFY(!focuser.lastError().empty());
    QVERIFY(!focuser.startTimedMove(Direction::Forward, 255, 100));
    QCOMPARE(focuser.status().last.outcome, Outcome::Refused);
    QVERIFY(!focuser.readPosition());
    QVERIFY(!focuser.setLed(Led::Green));
}

void TestFocuserCore::readingsLedAndPwm()
{
    openAt(5.1234);
    QCOMPARE(focuser_->readRawText(), std::optional<std::string>("5.1234"));
    const std::optional<double> position = focuser_->readPosition();
    QVERIFY(position && std::fabs(*position - 5.1234) < 1e-9);
    QCOMPARE(focuser_->status().position, position);
    QVERIFY(focuser_->setLed(Led::Green));
    QCOMPARE(sim_.LedState(), 1);
    QVERIFY(focuser_->setLed(Led::Red));
    QCOMPARE(sim_.LedState(), 2);
    QVERIFY(focuser_->setLed(Led::Off));
    QCOMPARE(sim_.LedState(), 0);
    QVERIFY(focuser_->setPwmFrequency(PwmFrequency::Times16));
    QCOMPARE(sim_.PWMCode(), 3);
    QCOMPARE(sim_.MotorLogSize(), 0);
}

QTEST_GUILESS_MAIN(TestFocuserCore)
#include "test_focuser_core.moc"
