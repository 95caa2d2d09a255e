// The loop imaging programs run over Alpaca: Move to a target, poll IsMoving
// until False, and repeat until Position equals the target, giving up after
// a minute. Every target must end: one or two steps away, far away, at
// either end and beyond them (a move beyond an end stops there). Run on the
// simulated focuser as plain, or with readings noisy by ZELCOR_SIM_NOISE
// digits (CTest runs one test per noise).
//
// The steps 0..MaxStep are set around the simulated focuser's start (5.0000:
// step 1200 of 0..3000), so that moves to either end take a second, not half
// a minute.
#include "ServerProcess.h"
#include "support/ClientLoopTargets.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
using namespace clientloop;
// The reading at step 0: the simulated focuser starts at 5.0000, step
// kStartStep.
constexpr double kZeroReading = 4.88;
} // namespace

class TestAlpacaClientLoop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTargetEnds_data();
    void everyTargetEnds();

private:
    // The client loop: true once Position equals `expected`, within the
    // limit; the Moves it took in `moves`.
    bool loopUntilThere(int target, int expected, int &moves);

    std::unique_ptr<ServerProcess> server_;
};

void TestAlpacaClientLoop::initTestCase()
{
    server_ = std::make_unique<ServerProcess>();
    {
        QSettings kept(server_->settingsPath(), QSettings::IniFormat);
        kept.setValue(QStringLiteral("focuser/zeroReading"), kZeroReading);
        kept.setValue(QStringLiteral("focuser/maxSteps"), kMaxStep);
    }
    // The first move calibrates; the rows below then never need to.
    QVERIFY(server_->startCalibrated());
    QCOMPARE(server_->get(QStringLiteral("maxstep")).value().toInt(), kMaxStep);
}

void TestAlpacaClientLoop::everyTargetEnds_data()
{
    addTargetRows("MaxStep", "stops at 0", "stops at MaxStep");
    // Back to the middle for the rows of a rerun.
    QTest::newRow("back to the middle") << Target::Offset << 0;
}

void TestAlpacaClientLoop::everyTargetEnds()
{
    QFETCH(Target, kind);
    QFETCH(int, offset);
    const std::optional<int> from = server_->position();
    QVERIFY(from);
    const int target = int(targetOf(kind, offset, *from));
    const int expected = std::clamp(target, 0, kMaxStep);
    const int motorCommandsBefore = server_->motorCommandCount();
    int moves = 0;
    QVERIFY2(
        loopUntilThere(target, expected, moves),
        qPrintable(QStringLiteral("Position never became %1 from %2 (%3 moves)").arg(expected).arg(*from).arg(moves)));
    // A target that is not where the focuser stood is moved to, one step
    // away included. (With noisy readings the focuser may stand on it while
    // Position still shows the last target.)
    if (expected != *from && qEnvironmentVariableIntValue("ZELCOR_SIM_NOISE") == 0)
        QVERIFY2(server_->motorCommandCount() > motorCommandsBefore, "the motor never ran");
    QVERIFY(endsWithMotorOff(server_->simCalls()));
}

bool TestAlpacaClientLoop::loopUntilThere(int target, int expected, int &moves)
{
    const QDeadlineTimer deadline(kLoopLimitMs);
    while (!deadline.hasExpired()) {
        const Reply reply = server_->put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target));
        if (reply.status != 200 || reply.errorNumber() != 0) {
            qWarning("Move %d: HTTP %d, error %d", target, reply.status, reply.errorNumber());
            return false;
        }
        ++moves;
        if (!server_->waitUntilStill(int(deadline.remainingTime())))
            return false;
        if (server_->position() == expected)
            return true;
    }
    return false;
}

QTEST_GUILESS_MAIN(TestAlpacaClientLoop)
#include "test_alpaca_client_loop.moc"
