// Moves over the Alpaca API against the simulated focuser: arrival within a
// step, IsMoving while a move runs, Halt and a client's disconnection
// switching the motor off at once, a move while another runs refused without
// touching the motor, and the connection of newer clients (Connect,
// Connecting, DeviceState).
#include "ServerProcess.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <cmath>

class TestAlpacaMoves : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void movesArriveWithinOneStep_data();
    void movesArriveWithinOneStep();
    void isMovingWhileTheMoveRuns();
    void haltStopsTheMotorAtOnce();
    void haltGetsThroughWhileOtherClientsKeepConnections();
    void aMoveWhileMovingIsRefused();
    void disconnectingSwitchesTheMotorOff();
    void connectAndDeviceState();

private:
    ServerProcess server_;
    int start_ = 0;
};

namespace {
constexpr int kInvalidOperation = 0x40B;
constexpr int kNotConnected = 0x407;

QJsonValue stateValue(const QJsonArray &items, const QString &name)
{
    for (const QJsonValue &item : items) {
        if (item[QStringLiteral("Name")].toString() == name)
            return item[QStringLiteral("Value")];
    }
    return QJsonValue::Undefined;
}
} // namespace

void TestAlpacaMoves::initTestCase()
{
    const std::optional<int> start = server_.startCalibrated();
    QVERIFY(start);
    start_ = *start;
}

void TestAlpacaMoves::movesArriveWithinOneStep_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("far up") << 3000;
    QTest::newRow("far down") << -2500;
    QTest::newRow("one step up") << 1;
    QTest::newRow("a few steps down, reversing") << -7;
    QTest::newRow("back where it started") << 0;
}

void TestAlpacaMoves::movesArriveWithinOneStep()
{
    QFETCH(int, offset);
    const int target = start_ + offset;
    const std::optional<int> arrived = server_.moveTo(target);
    QVERIFY2(arrived, "the move was refused or never ended");
    QVERIFY2(std::abs(*arrived - target) <= 1,
             qPrintable(QStringLiteral("ended at %1 for %2").arg(*arrived).arg(target)));
}

void TestAlpacaMoves::isMovingWhileTheMoveRuns()
{
    const int target = server_.position().value_or(start_) + 2000;
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target)).errorNumber(), 0);
    // At once: a client that asks right after Move sees the move.
    QCOMPARE(server_.get(QStringLiteral("ismoving")).value(), QJsonValue(true));
    QVERIFY(server_.waitForMotorOn());
    QCOMPARE(server_.get(QStringLiteral("ismoving")).value(), QJsonValue(true));
    // The position follows the move on its way.
    bool sawOnTheWay = false;
    for (int look = 0; look < 200 && !sawOnTheWay; ++look) {
        const int at = server_.position().value_or(0);
        sawOnTheWay = at > start_ + 100 && at < target - 100;
        QTest::qWait(10);
    }
    QVERIFY2(sawOnTheWay, "Position never showed the focuser on its way");
    QVERIFY(server_.waitUntilStill());
    QCOMPARE(server_.get(QStringLiteral("ismoving")).value(), QJsonValue(false));
    QVERIFY(endsWithMotorOff(server_.simCalls()));
    QVERIFY(std::abs(*server_.position() - target) <= 1);
}

void TestAlpacaMoves::haltStopsTheMotorAtOnce()
{
    // The bound the log can show: the motor ran for what the test saw of the
    // run before it sent Halt, plus at most Halt's own delay. The best of
    // three tries keeps a busy machine from faking a slow stop.
    double bestLatency = 1e9;
    for (int attempt = 0; attempt < 3 && bestLatency > 10; ++attempt) {
        const int from = server_.position().value_or(start_);
        QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from + 20000)).errorNumber(), 0);
        QVERIFY2(server_.waitForMotorOn(), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        QTest::qWait(100);
        const qint64 beforeHaltNs = sinceOn.nsecsElapsed();
        QCOMPARE(server_.put(QStringLiteral("halt")).errorNumber(), 0);
        QVERIFY(server_.waitUntilStill(2000));
        const QList<SimCall> calls = server_.simCalls();
        QVERIFY(endsWithMotorOff(calls));
        const MotorRun last = motorRuns(calls).last();
        bestLatency = std::min(bestLatency, *last.offMs - last.onMs - beforeHaltNs / 1e6);
        QTest::qWait(200); // the focuser coasts to rest
    }
    QVERIFY2(bestLatency <= 10, qPrintable(QStringLiteral("the motor stopped %1 ms after Halt").arg(bestLatency)));
}

void TestAlpacaMoves::haltGetsThroughWhileOtherClientsKeepConnections()
{
    // Imaging programs keep their connections open between requests; each
    // such connection holds one of the server's threads while it waits.
    // Seven of them and the test's own: a busy observatory.
    std::vector<std::unique_ptr<httplib::Client>> others;
    for (int i = 0; i < 7; ++i) {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
        client->set_keep_alive(true);
        client->set_read_timeout(10, 0);
        others.push_back(std::move(client));
    }
    const int from = server_.position().value_or(start_);
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from + 20000)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn());
    for (const auto &client : others)
        QVERIFY(client->Get("/api/v1/focuser/0/ismoving"));
    httplib::Client newcomer("127.0.0.1", server_.port());
    newcomer.set_read_timeout(10, 0);
    QElapsedTimer answered;
    answered.start();
    const httplib::Result halted = newcomer.Put("/api/v1/focuser/0/halt", "", "application/x-www-form-urlencoded");
    QVERIFY(halted);
    QCOMPARE(halted->status, 200);
    // A safety bound, far above the milliseconds a halt takes: a halt that
    // waited for a thread would wait for a kept connection to time out.
    QVERIFY2(answered.elapsed() < 1000,
             qPrintable(QStringLiteral("Halt answered after %1 ms").arg(answered.elapsed())));
    QVERIFY(endsWithMotorOff(server_.simCalls()));
    QVERIFY(server_.waitUntilStill(2000));
    QTest::qWait(200); // the focuser coasts to rest
}

void TestAlpacaMoves::aMoveWhileMovingIsRefused()
{
    const int from = server_.position().value_or(start_);
    const int first = from + 3000;
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(first)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn());
    const Reply second = server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from - 3000));
    QCOMPARE(second.status, 200);
    QCOMPARE(second.errorNumber(), kInvalidOperation);
    QVERIFY(!second.json.value(QStringLiteral("ErrorMessage")).toString().isEmpty());
    // The first move goes on to its own target, untouched.
    QVERIFY(server_.waitUntilStill());
    QVERIFY(std::abs(*server_.position() - first) <= 1);
}

void TestAlpacaMoves::disconnectingSwitchesTheMotorOff()
{
    const int from = server_.position().value_or(start_);
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from + 20000)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn());
    QTest::qWait(100);
    QCOMPARE(server_.put(QStringLiteral("connected"), QStringLiteral("Connected=False")).errorNumber(), 0);
    // Off and disconnected by the time the answer came; the adapter closed
    // once the focuser has come to rest.
    QVERIFY(endsWithMotorOff(server_.simCalls()));
    QCOMPARE(server_.get(QStringLiteral("ismoving")).errorNumber(), kNotConnected);
    bool closed = false;
    for (int look = 0; look < 100 && !closed; ++look) {
        const QList<SimCall> calls = server_.simCalls();
        closed = calls.last().name == QStringLiteral("Zelcor_Close");
        QTest::qWait(20);
    }
    QVERIFY2(closed, "the adapter was not closed");
    QVERIFY(server_.connect());
}

void TestAlpacaMoves::connectAndDeviceState()
{
    QCOMPARE(server_.put(QStringLiteral("disconnect")).errorNumber(), 0);
    QCOMPARE(server_.get(QStringLiteral("connected")).value(), QJsonValue(false));
    QCOMPARE(server_.put(QStringLiteral("connect")).errorNumber(), 0);
    bool connected = false;
    for (int look = 0; look < 250 && !connected; ++look) {
        const Reply connecting = server_.get(QStringLiteral("connecting"));
        QCOMPARE(connecting.errorNumber(), 0);
        connected = !connecting.value().toBool() && server_.get(QStringLiteral("connected")).value().toBool();
        QTest::qWait(20);
    }
    QVERIFY2(connected, "Connect never ended in a connection");

    const Reply state = server_.get(QStringLiteral("devicestate"));
    QCOMPARE(state.errorNumber(), 0);
    const QJsonArray items = state.value().toArray();
    QCOMPARE(stateValue(items, QStringLiteral("IsMoving")), QJsonValue(false));
    QCOMPARE(stateValue(items, QStringLiteral("Position")).toInt(), *server_.position());
    QVERIFY(!stateValue(items, QStringLiteral("TimeStamp")).toString().isEmpty());
    // No temperature sensor: nothing claims one.
    QVERIFY(stateValue(items, QStringLiteral("Temperature")).isUndefined());
}

QTEST_GUILESS_MAIN(TestAlpacaMoves)
#include "test_alpaca_moves.moc"
