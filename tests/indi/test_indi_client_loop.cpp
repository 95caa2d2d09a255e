// The loop INDI clients run: set ABS_FOCUS_POSITION, wait for the move's
// end, and repeat until FOCUS_ABSOLUTE_POSITION equals the target, giving up
// after a minute. Every target within 0..FOCUS_MAX must end, one or two
// steps away included; one beyond either end is refused, as INDI clients
// expect, and moves nothing. Run on the simulated focuser as plain, or with
// readings noisy by ZELCOR_SIM_NOISE digits (CTest runs one test per noise).
//
// The focuser is synced to step 1200 with a maximum of 3000, so that moves to
// either end take a second, not half a minute.
#include "DriverProcess.h"
#include "PropertyNames.h"
#include "support/ClientLoopTargets.h"

#include <QDeadlineTimer>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
using namespace indinames;
using namespace clientloop;
} // namespace

class TestIndiClientLoop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTargetEnds_data();
    void everyTargetEnds();

private:
    // The position the driver shows now.
    double position() const { return driver_->latest(kAbsolute)->number(kAbsoluteValue); }
    // The client loop: true once the position equals `target` at a move's
    // end, within the limit; false at once when a move is refused.
    bool loopUntilThere(double target, int &moves);

    std::unique_ptr<DriverProcess> driver_;
};

void TestIndiClientLoop::initTestCase()
{
    QVERIFY2(!DriverProcess::executable().isEmpty(), "NELVARIS_INDI_DRIVER is not set");
    driver_ = std::make_unique<DriverProcess>();
    QVERIFY(driver_->start());
    QVERIFY(driver_->connectSimulated());
    qsizetype from = driver_->mark();
    driver_->newNumber(kSync, {{kSyncValue, kStartStep}});
    QVERIFY(driver_->waitForState(kSync, QStringLiteral("Ok"), from));
    from = driver_->mark();
    driver_->newNumber(kMaximum, {{kMaximumValue, kMaxStep}});
    QVERIFY(driver_->waitForState(kMaximum, QStringLiteral("Ok"), from));
    // The first move calibrates; the rows below then never need to.
    const auto first = driver_->moveTo(kStartStep + 200, 30000);
    QVERIFY(first);
    QCOMPARE(first->state(), QStringLiteral("Ok"));
}

void TestIndiClientLoop::everyTargetEnds_data()
{
    addTargetRows("FOCUS_MAX", "refused", "refused");
}

void TestIndiClientLoop::everyTargetEnds()
{
    QFETCH(Target, kind);
    QFETCH(int, offset);
    const double from = position();
    const double target = targetOf(kind, offset, from);
    const int startsBefore = motorStarts(driver_->simCalls());
    int moves = 0;
    const bool ended = loopUntilThere(target, moves);
    if (kind == Target::BelowZero || kind == Target::AboveMaximum) {
        QVERIFY2(!ended, "a target beyond an end was taken");
        QCOMPARE(motorStarts(driver_->simCalls()), startsBefore);
        // The focuser stood still; the position the refusal shows is a new
        // reading, off by as many steps as the readings are noisy.
        const double noise = qEnvironmentVariableIntValue("ZELCOR_SIM_NOISE");
        QVERIFY2(std::fabs(position() - from) <= noise,
                 qPrintable(QStringLiteral("%1 shown, from %2").arg(position()).arg(from)));
        return;
    }
    QVERIFY2(
        ended,
        qPrintable(QStringLiteral("the position never became %1 from %2 (%3 moves)").arg(target).arg(from).arg(moves)));
    // A target one step away is moved to. (With noisy readings the focuser
    // may stand on it while the position still shows the last target.)
    if (target != from && qEnvironmentVariableIntValue("ZELCOR_SIM_NOISE") == 0)
        QVERIFY2(motorStarts(driver_->simCalls()) > startsBefore, "the motor never ran");
}

bool TestIndiClientLoop::loopUntilThere(double target, int &moves)
{
    const QDeadlineTimer deadline(kLoopLimitMs);
    while (!deadline.hasExpired()) {
        const auto end = driver_->moveTo(target, int(deadline.remainingTime()));
        if (!end || end->state() == QLatin1String("Alert"))
            return false;
        ++moves;
        if (end->number(kAbsoluteValue) == target)
            return true;
    }
    return false;
}

QTEST_GUILESS_MAIN(TestIndiClientLoop)
#include "test_indi_client_loop.moc"
