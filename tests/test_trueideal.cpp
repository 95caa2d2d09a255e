// The benchmark's ideal go-to, worked out by hand on a made-up focuser: the
// plan it picks (straight on, or past the target and back), the speed, the
// reversal's slack and the run-down and readings it counts.

#include "support/TrueIdeal.h"

#include <QTest>

using focuser::Direction;
using trueideal::FocuserTruth;

Q_DECLARE_METATYPE(focuser::Direction)
Q_DECLARE_METATYPE(std::optional<focuser::Direction>)

namespace {
// Full speed: 2 digits a ms forward, 1 in reverse, 100 ms dead, 10 more on a
// reversal; its shortest run travels 2 x 8 / 2 = 8 digits forward, 4 back.
// Slow: half a digit a ms both ways, 250 ms dead, 25 of slack; its shortest
// run travels 2 digits. A run-down of 8 ms and readings of 0.5 ms: every
// move adds 2 x 0.5 + 8 = 9 ms to its runs.
FocuserTruth madeUpFocuser()
{
    FocuserTruth truth;
    truth.speeds = {{255, 0.0002, 0.0001, 100.0, 10.0}, {100, 0.00005, 0.00005, 250.0, 25.0}};
    truth.runDownMs = 8.0;
    truth.readMs = 0.5;
    return truth;
}
} // namespace

class TestTrueIdeal : public QObject {
    Q_OBJECT

private slots:
    void idealMove_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("target");
        QTest::addColumn<Direction>("approach");
        QTest::addColumn<std::optional<Direction>>("last");
        QTest::addColumn<double>("ms");
        QTest::addColumn<int>("runs");
        // 100 digits less half a digit at 2 a ms, less the 4 ms the
        // run-down travels: 100 + 49.75 - 4 = 145.75, + 9.
        QTest::newRow("100 digits ahead")
            << 5.0 << 5.01 << Direction::Forward << std::optional(Direction::Forward) << 154.75 << 1;
        QTest::newRow("after a reverse run: the slack")
            << 5.0 << 5.01 << Direction::Forward << std::optional(Direction::Reverse) << 164.75 << 1;
        QTest::newRow("run before unknown: no slack")
            << 5.0 << 5.01 << Direction::Forward << std::optional<Direction>() << 154.75 << 1;
        // Back 100 digits + the 7.5 the shortest run forward needs (8 less
        // half a digit) = 107.5 at 1 a ms: 110 + 107.5 - 4 = 213.5; then
        // the shortest run forward, 110 ms; + 9.
        QTest::newRow("100 digits behind")
            << 5.01 << 5.0 << Direction::Forward << std::optional(Direction::Forward) << 332.5 << 2;
        // Straight on only slowly: 250 + (2.5 / 0.5 - 4) = 251, + 9 = 260.
        // Quicker: back 4.5 digits (110 + 4.5 - 4 = 110.5), then the
        // shortest run forward (110): 229.5.
        QTest::newRow("3 digits ahead: back and forth at full speed")
            << 5.0 << 5.0003 << Direction::Forward << std::optional(Direction::Forward) << 229.5 << 2;
        // From above, reverse at 1 a ms: 100 + 99.5 - 4 = 195.5, + 9.
        QTest::newRow("from above") << 5.01 << 5.0 << Direction::Reverse << std::optional(Direction::Reverse) << 204.5
                                    << 1;
        QTest::newRow("there already: the readings")
            << 5.0 << 5.0 << Direction::Forward << std::optional(Direction::Reverse) << 1.0 << 0;
    }

    void idealMove()
    {
        QFETCH(double, start);
        QFETCH(double, target);
        QFETCH(Direction, approach);
        QFETCH(std::optional<Direction>, last);
        QFETCH(double, ms);
        QFETCH(int, runs);
        const trueideal::IdealMove ideal = trueideal::idealMove(madeUpFocuser(), start, target, approach, last);
        QVERIFY2(std::fabs(ideal.ms - ms) < 1e-6, qPrintable(QString::number(ideal.ms, 'f', 4)));
        QCOMPARE(ideal.runs, runs);
    }

    // A speed whose shortest run goes farther than the travel asked cannot
    // make it.
    void runMsBeyondShortestRun()
    {
        const trueideal::SpeedTruth fast = madeUpFocuser().speeds.front();
        QVERIFY(std::isinf(trueideal::runMs(fast, Direction::Forward, 0.0007, false, 8.0, 0.00005)));
        QCOMPARE(trueideal::runMs(fast, Direction::Forward, 0.00075, false, 8.0, 0.00005), 100.0);
    }
};

QTEST_GUILESS_MAIN(TestTrueIdeal)
#include "test_trueideal.moc"
