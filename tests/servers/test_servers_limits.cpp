// The limits in readings that a server gives the core for its steps
// 0..maximum: a target at either end is accepted, and one past it is not,
// however the zero's binary fraction rounds.

#include "servers/StepScale.h"

#include <QTest>

using servers::StepScale;

namespace {
StepScale scaleAt(double zeroReading, bool reversed)
{
    StepScale scale;
    scale.setReversed(reversed);
    scale.setZeroReading(zeroReading);
    return scale;
}

// The core's own test of a target against its limits.
bool accepted(const StepScale &scale, double maxSteps, double targetSteps)
{
    const StepScale::Limits limits = scale.limits(maxSteps);
    const double target = scale.toReading(targetSteps);
    return !(target < limits.min || target > limits.max);
}
} // namespace

class TestServersLimits : public QObject {
    Q_OBJECT

private slots:
    void aTargetIsAcceptedExactlyWithinTheSteps_data();
    void aTargetIsAcceptedExactlyWithinTheSteps();
    void noZeroLetsATargetPastAnEndThrough();
    void theLimitsHoldWhereASyncPutTheZero();
};

void TestServersLimits::aTargetIsAcceptedExactlyWithinTheSteps_data()
{
    QTest::addColumn<double>("zeroReading");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<double>("maxSteps");
    QTest::addColumn<double>("targetSteps");
    QTest::addColumn<bool>("expected");

    const double max = servers::kDefaultMaxSteps;
    struct Scale {
        const char *name;
        double zero;
        bool reversed;
        double max;
    };
    // Zeros whose readings are no binary fractions, in both directions, up
    // to the ends of what the servers let a user set.
    const Scale scales[] = {
        {"zero 0", 0.0, false, max},
        {"zero 0.1", 0.1, false, max},
        {"zero 3.3333, reversed", 3.3333, true, max},
        {"zero 12.7, reversed", 12.7, true, max},
        {"zero -7.7777", -7.7777, false, max},
        {"zero -100, ten million steps", -100.0, false, 10'000'000},
        {"zero 100, reversed, ten million steps", 100.0, true, 10'000'000},
        {"zero 0.3, one step", 0.3, false, 1},
    };
    for (const Scale &s : scales) {
        const struct {
            const char *name;
            double steps;
            bool expected;
        } targets[] = {
            {"0", 0.0, true},
            {"the maximum", s.max, true},
            {"one step in from the maximum", s.max - 1, true},
            {"half a hundredth of a step past the maximum", s.max + 0.005, false},
            {"a millionth of a step past the maximum", s.max + 1e-6, false},
            {"one step past the maximum", s.max + 1, false},
            {"half a hundredth of a step below 0", -0.005, false},
            {"a millionth of a step below 0", -1e-6, false},
        };
        for (const auto &t : targets)
            QTest::addRow("%s: %s", s.name, t.name) << s.zero << s.reversed << s.max << t.steps << t.expected;
    }
}

void TestServersLimits::aTargetIsAcceptedExactlyWithinTheSteps()
{
    QFETCH(double, zeroReading);
    QFETCH(bool, reversed);
    QFETCH(double, maxSteps);
    QFETCH(double, targetSteps);
    QFETCH(bool, expected);

    QCOMPARE(accepted(scaleAt(zeroReading, reversed), maxSteps, targetSteps), expected);
}

// Many zeros of every shape: the ends themselves always in, the next
// distinguishable value past them always out.
void TestServersLimits::noZeroLetsATargetPastAnEndThrough()
{
    for (int i = 0; i < 2000; ++i) {
        const double zero = -100.0 + i * 0.1000037;
        const bool reversed = i % 2 == 1;
        const double maxSteps = 1 + (i * 7919) % 200000;
        const StepScale scale = scaleAt(zero, reversed);
        QVERIFY2(accepted(scale, maxSteps, 0) && accepted(scale, maxSteps, maxSteps), qPrintable(QString::number(i)));
        QVERIFY2(!accepted(scale, maxSteps, maxSteps + 1e-6) && !accepted(scale, maxSteps, -1e-6),
                 qPrintable(QString::number(i)));
    }
}

// The INDI driver's sync makes the reading where the focuser stands count as
// any step number, the maximum included: a move back there is accepted.
void TestServersLimits::theLimitsHoldWhereASyncPutTheZero()
{
    const double max = servers::kDefaultMaxSteps;
    for (const bool reversed : {false, true}) {
        StepScale scale = scaleAt(0, reversed);
        scale.sync(9.8765, max);
        QVERIFY(accepted(scale, max, max));
        QVERIFY(accepted(scale, max, 0));
        QVERIFY(!accepted(scale, max, max + 0.005));
        QCOMPARE(scale.toSteps(9.8765), max);
    }
}

QTEST_APPLESS_MAIN(TestServersLimits)
#include "test_servers_limits.moc"
