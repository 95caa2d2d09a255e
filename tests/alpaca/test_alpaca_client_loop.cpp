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

#include <QDeadlineTimer>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
constexpr double kZeroReading = 4.88;
constexpr int kMaxStep = 3000;
// What the loop allows, as imaging programs do.
constexpr int kLoopLimitMs = 60000;

enum class Target { Offset, Zero, MaxStep, BelowZero, AboveMaxStep };
} // namespace

Q_DECLARE_METATYPE(Target)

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
    QVERIFY(server_->start());
    QVERIFY(server_->connect());
    QCOMPARE(server_->get(QStringLiteral("maxstep")).value().toInt(), kMaxStep);
    const std::optional<int> start = server_->position();
    QVERIFY(start);
    // The first move calibrates; the rows below then never need to.
    QVERIFY(server_->moveTo(*start + 200, 30000));
}

void TestAlpacaClientLoop::everyTargetEnds_data()
{
    QTest::addColumn<Target>("kind");
    QTest::addColumn<int>("offset"); // from where the focuser stands, for Offset
    for (const int offset : {1, -1, 2, -2, 10, -10, 1000, -1000})
        QTest::addRow("%+d steps", offset) << Target::Offset << offset;
    QTest::newRow("0") << Target::Zero << 0;
    QTest::newRow("MaxStep") << Target::MaxStep << 0;
    QTest::newRow("below 0: stops at 0") << Target::BelowZero << 0;
    QTest::newRow("above MaxStep: stops at MaxStep") << Target::AboveMaxStep << 0;
    // Back to the middle for the rows of a rerun.
    QTest::newRow("back to the middle") << Target::Offset << 0;
}

void TestAlpacaClientLoop::everyTargetEnds()
{
    QFETCH(Target, kind);
    QFETCH(int, offset);
    const std::optional<int> from = server_->position();
    QVERIFY(from);
    int target = 0;
    switch (kind) {
    case Target::Offset:
        target = offset == 0 ? kMaxStep / 2 : *from + offset;
        break;
    case Target::Zero:
        target = 0;
        break;
    case Target::MaxStep:
        target = kMaxStep;
        break;
    case Target::BelowZero:
        target = -50;
        break;
    case Target::AboveMaxStep:
        target = kMaxStep + 50;
        break;
    }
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
