// The positioner's planning on its own, from made-up models, samples and
// readings, with no adapter and no simulated focuser: whether a move has
// arrived, the run it makes next, where the readings of a run under way end
// it, and when a run at rest has not moved. Every expected figure is worked
// out from the model in the comments.

#include "focuser/internal/MovePlanning.h"

#include <QTest>

#include <cmath>

using namespace focuser;

Q_DECLARE_METATYPE(focuser::Verdict)
Q_DECLARE_METATYPE(focuser::Direction)
Q_DECLARE_METATYPE(focuser::Side)
Q_DECLARE_METATYPE(std::optional<focuser::Direction>)

namespace {
// The fast speed: forward 0.2 units per s (0.0002 per ms), 100 ms dead, 40
// ms more on a reversal, 4 ms of coast; its least run travels 0.0002 x (1 +
// 4) = 10 digits. Reverse a little quicker: 0.00025 per ms, 90 ms dead, 30
// of slack, 6 of coast.
const Motion kFastForward{0.0002, 100.0, 40.0, 4.0};
const Motion kFastReverse{0.00025, 90.0, 30.0, 6.0};
// The fine speed, both ways: 0.00005 per ms, 150 ms dead, 40 of slack, 5 of
// coast; its least run travels 0.00005 x (1 + 5) = 3 digits.
const Motion kFine{0.00005, 150.0, 40.0, 5.0};

constexpr int kFast = 255;
constexpr int kFineSpeed = 100;

MotionModel fullModel()
{
    MotionModel model;
    model.speeds.push_back({kFast, kFastForward, kFastReverse});
    model.speeds.push_back({kFineSpeed, kFine, kFine});
    return model;
}

MotionModel fineOnlyModel()
{
    MotionModel model;
    model.speeds.push_back({kFineSpeed, kFine, kFine});
    return model;
}

PositionerSettings settingsFrom(Side side)
{
    PositionerSettings settings;
    settings.approachFrom = side;
    settings.fastSpeed = kFast;
    settings.fineSpeed = kFineSpeed;
    settings.backOff = 0.004; // 40 digits
    settings.maxPasses = 12;
    return settings;
}

MoveState stateAt(double target, double position, std::optional<Direction> last, int pass = 0,
                  double tolerance = 0.0001)
{
    MoveState state;
    state.target = target;
    state.position = position;
    state.tolerance = tolerance;
    state.pass = pass;
    state.lastDirection = last;
    return state;
}

// The run of 0.1 units forward at the fast speed from 4.9 to 5.0, after a
// forward run: 100 ms dead + 0.1 / 0.0002 = 500 ms of travel - 4 of coast =
// 596 ms, at the longest 596 + 20 + 0.25 x 100 + 0.05 x 496 = 665.8 ms.
PlannedRun fastRunUp()
{
    return planNextMove(stateAt(5.0, 4.9, Direction::Forward), settingsFrom(Side::Below), fullModel()).run;
}

// The run of 10 digits forward at the fine speed from 4.999 to 5.0, after a
// forward run: 150 dead + 0.001 / 0.00005 = 20 of travel - 5 of coast = 165
// ms, at the longest 165 + 20 + 0.25 x 150 + 0.05 x 15 = 223.25 ms.
PlannedRun fineRunUp()
{
    return planNextMove(stateAt(5.0, 4.999, Direction::Forward), settingsFrom(Side::Below), fullModel()).run;
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

#define QCOMPARE_NEAR(actual, expected)                                                                                \
    QVERIFY2(near(actual, expected), qPrintable(QStringLiteral("%1 is not %2").arg(actual, 0, 'g', 12).arg(expected)))
} // namespace

class TestFocuserPlanning : public QObject {
    Q_OBJECT

private slots:
    void theNextRunComesFromTheModel_data();
    void theNextRunComesFromTheModel();
    void aMoveEndsWithoutARun_data();
    void aMoveEndsWithoutARun();
    void aRunUnderWayEndsAsItsReadingsShow_data();
    void aRunUnderWayEndsAsItsReadingsShow();
    void aRunAtRestThatDidNotMoveHasStalled_data();
    void aRunAtRestThatDidNotMoveHasStalled();
};

void TestFocuserPlanning::theNextRunComesFromTheModel_data()
{
    QTest::addColumn<Side>("side");
    QTest::addColumn<double>("position");
    QTest::addColumn<std::optional<Direction>>("last");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("aim");
    QTest::addColumn<double>("ms");
    QTest::addColumn<double>("longestMs");
    QTest::addColumn<double>("settleMs");
    // Every target is 5.0. The longest length: planned + 20 + a quarter of
    // the dead time + a twentieth of the rest; the settle time 3 + 2 x coast.
    const std::optional<Direction> none;
    const std::optional<Direction> forward = Direction::Forward, reverse = Direction::Reverse;
    QTest::newRow("far below, as the run before")
        << Side::Below << 4.9 << forward << Direction::Forward << kFast << 5.0 << 596.0 << 665.8 << 11.0;
    // The same with the 40 ms of slack: 140 + 500 - 4 = 636 ms, at the
    // longest 636 + 20 + 35 + 0.05 x 496.
    QTest::newRow("far below, reversing: the slack")
        << Side::Below << 4.9 << reverse << Direction::Forward << kFast << 5.0 << 636.0 << 715.8 << 11.0;
    QTest::newRow("far below, the run before unknown: the slack")
        << Side::Below << 4.9 << none << Direction::Forward << kFast << 5.0 << 636.0 << 715.8 << 11.0;
    // Above the target, approached from below: down past it by the back-off
    // to 4.996, 0.104 at 0.00025 per ms: 90 + 416 - 6 = 500 ms, at the
    // longest 500 + 20 + 22.5 + 0.05 x 410 = 563; settle 3 + 12.
    QTest::newRow("far above, approached from below: past it")
        << Side::Below << 5.1 << reverse << Direction::Reverse << kFast << 4.996 << 500.0 << 563.0 << 15.0;
    // Approached from above, the same side: 0.1 down after a forward run:
    // 90 + 30 + 400 - 6 = 514, at the longest 514 + 20 + 30 + 0.05 x 394.
    QTest::newRow("far above, approached from above")
        << Side::Above << 5.1 << forward << Direction::Reverse << kFast << 5.0 << 514.0 << 583.7 << 15.0;
    // Below, approached from above: up past it to 5.004, 0.104 after a
    // reverse run: 140 + 520 - 4 = 656, at the longest 656 + 20 + 35 + 0.05 x
    // 516.
    QTest::newRow("far below, approached from above: past it")
        << Side::Above << 4.9 << reverse << Direction::Forward << kFast << 5.004 << 656.0 << 736.8 << 11.0;
    // 31 digits: enough for a fast run (30): 100 + 15.5 - 4 = 111.5, at the
    // longest 111.5 + 20 + 25 + 0.05 x 11.5.
    QTest::newRow("31 digits below: fast")
        << Side::Below << 4.9969 << forward << Direction::Forward << kFast << 5.0 << 111.5 << 157.075 << 11.0;
    // 29 digits: too few for the fast run, at the fine speed: 150 + 58 - 5 =
    // 203, at the longest 203 + 20 + 37.5 + 0.05 x 53.
    QTest::newRow("29 digits below: fine")
        << Side::Below << 4.9971 << forward << Direction::Forward << kFineSpeed << 5.0 << 203.0 << 263.15 << 13.0;
    QTest::newRow("10 digits below: fine")
        << Side::Below << 4.999 << forward << Direction::Forward << kFineSpeed << 5.0 << 165.0 << 223.25 << 13.0;
    // 2 digits: less than the fine speed's least run (3): down past it to
    // 4.996, 0.0038 reversing: 90 + 30 + 15.2 - 6 = 129.2, at the longest
    // 129.2 + 20 + 30 + 0.05 x 9.2.
    QTest::newRow("2 digits below: too close, past it")
        << Side::Below << 4.9998 << forward << Direction::Reverse << kFast << 4.996 << 129.2 << 179.66 << 15.0;
}

void TestFocuserPlanning::theNextRunComesFromTheModel()
{
    QFETCH(Side, side);
    QFETCH(double, position);
    QFETCH(std::optional<Direction>, last);
    QFETCH(Direction, direction);
    QFETCH(int, speed);
    QFETCH(double, aim);
    QFETCH(double, ms);
    QFETCH(double, longestMs);
    QFETCH(double, settleMs);

    const NextMove next = planNextMove(stateAt(5.0, position, last), settingsFrom(side), fullModel());
    QCOMPARE(next.verdict, Verdict::Run);
    QCOMPARE(next.run.direction, direction);
    QCOMPARE(next.run.speed, speed);
    QCOMPARE_NEAR(next.run.aim, aim);
    QCOMPARE_NEAR(next.run.ms, ms);
    QCOMPARE_NEAR(next.run.longestMs, longestMs);
    QCOMPARE_NEAR(next.run.settleMs, settleMs);
    // Towards the aim, and a reversal known only where the run before is.
    QCOMPARE_NEAR(next.run.travel, std::fabs(aim - position));
    QCOMPARE(next.run.knownReversal.has_value(), last.has_value());
    QCOMPARE(next.run.reversal, !last || *last != direction);
}

void TestFocuserPlanning::aMoveEndsWithoutARun_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("pass");
    QTest::addColumn<bool>("moveUnlessAtTarget");
    QTest::addColumn<bool>("fineOnly");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<int>("speed"); // of the run, where one is made
    // Every target is 5.0, at most 12 passes.
    QTest::newRow("within the tolerance") << 4.9999 << 0.0002 << 0 << false << false << Verdict::Arrived << 0;
    QTest::newRow("outside it") << 4.9995 << 0.0002 << 0 << false << false << Verdict::Run << kFineSpeed;
    // A move asked of a server is made unless the sample rounds to the
    // target: a digit off is made (2 digits is too close for the fine
    // speed's 3, so fast past it), 0.4 of one is not.
    QTest::newRow("a digit off, asked to move") << 4.9999 << 0.0002 << 0 << true << false << Verdict::Run << kFast;
    QTest::newRow("0.4 digits off, asked to move") << 5.00004 << 0.0002 << 0 << true << false << Verdict::Arrived << 0;
    QTest::newRow("a digit off after a pass, asked to move")
        << 4.9999 << 0.0002 << 1 << true << false << Verdict::Arrived << 0;
    QTest::newRow("no pass left") << 4.9 << 0.0001 << 12 << false << false << Verdict::OutOfPasses << 0;
    QTest::newRow("arrived with the last pass") << 4.9999 << 0.0002 << 12 << false << false << Verdict::Arrived << 0;
    QTest::newRow("a pass left") << 4.9 << 0.0001 << 11 << false << false << Verdict::Run << kFast;
    // Without the fast speed the fine one goes the whole way up; past the
    // target the back-off wants the fast one.
    QTest::newRow("no fast speed, below") << 4.9 << 0.0001 << 0 << false << true << Verdict::Run << kFineSpeed;
    QTest::newRow("no fast speed, above") << 5.1 << 0.0001 << 0 << false << true << Verdict::LacksSpeed << 0;
}

void TestFocuserPlanning::aMoveEndsWithoutARun()
{
    QFETCH(double, position);
    QFETCH(double, tolerance);
    QFETCH(int, pass);
    QFETCH(bool, moveUnlessAtTarget);
    QFETCH(bool, fineOnly);
    QFETCH(Verdict, verdict);
    QFETCH(int, speed);

    PositionerSettings settings = settingsFrom(Side::Below);
    settings.moveUnlessAtTarget = moveUnlessAtTarget;
    const NextMove next = planNextMove(stateAt(5.0, position, Direction::Forward, pass, tolerance), settings,
                                       fineOnly ? fineOnlyModel() : fullModel());
    QCOMPARE(next.verdict, verdict);
    if (verdict == Verdict::Run)
        QCOMPARE(next.run.speed, speed);
}

void TestFocuserPlanning::aRunUnderWayEndsAsItsReadingsShow_data()
{
    QTest::addColumn<double>("onsetMs"); // where the readings show travel begin
    QTest::addColumn<double>("rate");    // per ms, as they show it
    QTest::addColumn<QList<double>>("readAtMs");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<double>("endMs");
    // The fast run up from 4.9 to 5.0 (planned 596 ms, 4 of coast). A
    // straight line through ten readings or more over 30 ms gives onset and
    // rate; the end is onset + 0.1 / rate - 4.
    QList<double> line;
    for (double ms = 110; ms <= 180; ms += 2)
        line << ms;
    QTest::newRow("no reading yet: the plan stands") << 0.0 << 0.0 << QList<double>{} << false << 0.0;
    QTest::newRow("as the model: its end") << 100.0 << 0.0002 << line << true << 596.0;
    QTest::newRow("starting 30 ms late: 30 ms later") << 130.0 << 0.0002 << line << true << 626.0;
    // 0.1 at 0.00025: 400 ms of travel.
    QTest::newRow("faster: earlier") << 100.0 << 0.00025 << line << true << 496.0;
    // Half the rate: 1000 ms of travel, far past the longest length
    // (665.8): the timer holds the run to it and the next pass goes on.
    QTest::newRow("half as fast: past its longest") << 100.0 << 0.0001 << line << true << 1096.0;
    // Three readings are too few for a rate: the model's through their
    // middle. At 0.0004 from 120 ms they show 0.004, 0.0048 and 0.0056 at
    // 130, 132 and 134 ms, 0.0048 at 132 on average, which the model's rate
    // reaches 24 ms after an onset at 108: 108 + 500 - 4.
    QTest::newRow("three readings: the model's rate")
        << 120.0 << 0.0004 << QList<double>{130, 132, 134} << true << 604.0;
    // No travel yet (the onset after the last reading): the plan, or 10 ms
    // past the latest reading (3 of quiet before the end and 7 of polls)
    // once that is later.
    QTest::newRow("not moving yet, early: the plan") << 1000.0 << 0.0002 << QList<double>{20, 60, 100} << true << 596.0;
    QTest::newRow("not moving yet, late: kept alive")
        << 1000.0 << 0.0002 << QList<double>{300, 500, 640} << true << 650.0;
}

void TestFocuserPlanning::aRunUnderWayEndsAsItsReadingsShow()
{
    QFETCH(double, onsetMs);
    QFETCH(double, rate);
    QFETCH(QList<double>, readAtMs);
    QFETCH(bool, ends);
    QFETCH(double, endMs);

    const PlannedRun run = fastRunUp();
    RunTrack track(4.9, Direction::Forward);
    for (double ms : readAtMs)
        track.add(ms, 4.9 + rate * std::max(0.0, ms - onsetMs));
    const std::optional<double> end = trimmedEnd(run, track);
    QCOMPARE(end.has_value(), ends);
    if (ends)
        QCOMPARE_NEAR(*end, endMs);
}

void TestFocuserPlanning::aRunAtRestThatDidNotMoveHasStalled_data()
{
    QTest::addColumn<bool>("fine");
    QTest::addColumn<double>("restDigits"); // from where the run started
    QTest::addColumn<double>("ranMs");
    QTest::addColumn<int>("readings");
    QTest::addColumn<bool>("stalled");
    // Less than 2 digits away at rest is no travel. The fast run up promises
    // half its rate once its dead time, a quarter more of it and 20 ms have
    // passed: 0.0001 per ms after 145 ms, so 20 digits by 165 ms.
    QTest::newRow("moved") << false << 3.0 << 600.0 << 50 << false;
    QTest::newRow("moved back") << false << -3.0 << 600.0 << 50 << false;
    QTest::newRow("still, too short to tell") << false << 1.0 << 160.0 << 2 << false;
    QTest::newRow("still, 25 digits promised") << false << 1.0 << 170.0 << 2 << true;
    QTest::newRow("moved, 25 digits promised") << false << 3.0 << 170.0 << 2 << false;
    // The fine run up (longest 223.25 ms) promises 0.000025 per ms after
    // 150 x 1.25 + 20 = 207.5 ms: under half a digit in the whole run, so
    // only its running to the longest length (within a ms) with 5 readings
    // or more tells.
    QTest::newRow("fine, to the longest with readings") << true << 0.0 << 223.0 << 5 << true;
    QTest::newRow("fine, to the longest, 4 readings") << true << 0.0 << 223.0 << 4 << false;
    QTest::newRow("fine, ended early") << true << 0.0 << 200.0 << 20 << false;
}

void TestFocuserPlanning::aRunAtRestThatDidNotMoveHasStalled()
{
    QFETCH(bool, fine);
    QFETCH(double, restDigits);
    QFETCH(double, ranMs);
    QFETCH(int, readings);
    QFETCH(bool, stalled);

    const PlannedRun run = fine ? fineRunUp() : fastRunUp();
    const double from = fine ? 4.999 : 4.9;
    QCOMPARE(notMoving(run, from, from + restDigits * kMicDigit, ranMs, readings), stalled);
}

QTEST_GUILESS_MAIN(TestFocuserPlanning)
#include "test_focuser_planning.moc"
