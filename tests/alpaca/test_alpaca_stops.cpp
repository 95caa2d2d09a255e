// How the server stops a move against a slow or worn adapter: Halt switches
// the motor off within 20 ms while a micrometer reading takes 150 ms; after
// a Halt, IsMoving stays True until the focuser has come to rest and been
// read there, and Position is then where it stands; and a disconnection
// while the adapter refuses the off is answered as the failure it is, the
// adapter kept open and the off sent again and again.
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QTest>

class TestAlpacaStops : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void haltIsNotHeldByASlowReading();
    void afterAHaltPositionIsWhereTheFocuserRests();
    void aDisconnectionWithTheOffRefusedKeepsTheAdapter();

private:
    // Restarts the server with one of the simulator's knobs set (the
    // motion model the first start calibrated is kept in its settings).
    bool restartWith(const QString &name, const QString &value);
    int from() { return server_.position().value_or(start_); }

    ServerProcess server_;
    int start_ = 0;
};

namespace {
constexpr int kGoalMs = 20;
constexpr int kMotorOffRefused = 0x501;
constexpr char kSlowReadingMs[] = "150";
} // namespace

void TestAlpacaStops::initTestCase()
{
    const std::optional<int> start = server_.startCalibrated();
    QVERIFY(start);
    start_ = *start;
    QVERIFY(restartWith(QStringLiteral("ZELCOR_SIM_MIC_BLOCK_MS"), QLatin1String(kSlowReadingMs)));
}

bool TestAlpacaStops::restartWith(const QString &name, const QString &value)
{
    server_.process().terminate();
    if (!server_.waitForExit())
        return false;
    server_.setEnvironment(name, value);
    return server_.start() && server_.connect();
}

// The core reads the micrometer all along a move to trim its end; each
// reading takes 150 ms here, so a Halt nearly always comes while one is in
// flight.
void TestAlpacaStops::haltIsNotHeldByASlowReading()
{
    double bestOff = 1e9;
    double bestAnswer = 1e9;
    for (int attempt = 0; attempt < 3 && (bestOff > kGoalMs || bestAnswer > kGoalMs); ++attempt) {
        const qint64 logSize = server_.simLogSize();
        QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from() + 20000)).errorNumber(),
                 0);
        QVERIFY2(server_.waitForMotorOn(5000, logSize), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        QTest::qWait(400);
        const qint64 beforeHaltNs = sinceOn.nsecsElapsed();
        QElapsedTimer answered;
        answered.start();
        QCOMPARE(server_.put(QStringLiteral("halt")).errorNumber(), 0);
        bestAnswer = std::min(bestAnswer, answered.nsecsElapsed() / 1e6);
        const QList<SimCall> calls = server_.simCalls();
        QVERIFY(endsWithMotorOff(calls));
        const MotorRun last = motorRuns(calls).last();
        bestOff = std::min(bestOff, *last.offMs - last.onMs - beforeHaltNs / 1e6);
        QVERIFY(server_.waitUntilStill(3000));
    }
    QVERIFY2(bestOff <= kGoalMs, qPrintable(QStringLiteral("the motor stopped %1 ms after Halt").arg(bestOff)));
    QVERIFY2(bestAnswer <= kGoalMs, qPrintable(QStringLiteral("Halt answered after %1 ms").arg(bestAnswer)));
}

void TestAlpacaStops::afterAHaltPositionIsWhereTheFocuserRests()
{
    const qint64 logSize = server_.simLogSize();
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from() + 20000)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn(5000, logSize));
    QTest::qWait(400);
    QCOMPARE(server_.put(QStringLiteral("halt")).errorNumber(), 0);
    bool moving = true;
    for (int look = 0; look < 1000 && moving; ++look) {
        const Reply reply = server_.get(QStringLiteral("ismoving"));
        QCOMPARE(reply.errorNumber(), 0);
        moving = reply.value().toBool();
        if (moving)
            QTest::qWait(2);
    }
    QVERIFY2(!moving, "IsMoving stayed True after Halt");
    // By the time IsMoving said False the motor was off and the micrometer
    // had been read after it.
    const QList<SimCall> calls = server_.simCalls();
    QVERIFY(endsWithMotorOff(calls));
    qsizetype lastOff = -1;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (calls[i].name == QLatin1String("Zelcor_FocuserOff"))
            lastOff = i;
    }
    bool readAtRest = false;
    for (qsizetype i = lastOff + 1; i < calls.size(); ++i)
        readAtRest = readAtRest || calls[i].name == QLatin1String("Zelcor_MicPosition");
    QVERIFY2(readAtRest, "IsMoving said False before a reading at rest");

    // The first Position then is where the focuser stands a second later.
    const std::optional<int> first = server_.position();
    QVERIFY(first);
    QTest::qWait(1000);
    server_.position(); // asks for a fresh reading
    QTest::qWait(300);
    const std::optional<int> later = server_.position();
    QVERIFY(later);
    QVERIFY2(std::abs(*later - *first) <= 1,
             qPrintable(QStringLiteral("Position %1 after the Halt, %2 a second later").arg(*first).arg(*later)));
}

// The adapter accepts the off of the connection, then refuses every one.
void TestAlpacaStops::aDisconnectionWithTheOffRefusedKeepsTheAdapter()
{
    server_.setEnvironment(QStringLiteral("ZELCOR_SIM_MIC_BLOCK_MS"), QStringLiteral("0"));
    server_.setEnvironment(QStringLiteral("ZELCOR_SIM_OFF_FAILURES"), QStringLiteral("0"));
    QVERIFY(restartWith(QStringLiteral("ZELCOR_SIM_OFF_FAIL_AFTER"), QStringLiteral("1")));
    // The log goes on from the server's earlier runs, each closed at its end.
    const int closes = countCalls(server_.simCalls(), QStringLiteral("Zelcor_Close"));
    const qint64 logSize = server_.simLogSize();
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from() + 20000)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn(5000, logSize));
    QTest::qWait(100);
    QCOMPARE(server_.put(QStringLiteral("halt")).errorNumber(), kMotorOffRefused);

    for (const QString &member : {QStringLiteral("connected"), QStringLiteral("disconnect")}) {
        const Reply reply = member == QLatin1String("connected")
                                ? server_.put(member, QStringLiteral("Connected=False"))
                                : server_.put(member);
        QCOMPARE(reply.errorNumber(), kMotorOffRefused);
        QVERIFY(!reply.json.value(QStringLiteral("ErrorMessage")).toString().isEmpty());
        QCOMPARE(server_.get(QStringLiteral("connected")).value(), QJsonValue(true));
        QCOMPARE(server_.get(QStringLiteral("ismoving")).value(), QJsonValue(true));
    }
    // The adapter stays open and the off goes on being sent.
    const int offs = countCalls(server_.simCalls(), QStringLiteral("Zelcor_FocuserOff"));
    QTest::qWait(500);
    const QList<SimCall> calls = server_.simCalls();
    QCOMPARE(countCalls(calls, QStringLiteral("Zelcor_Close")), closes);
    QVERIFY2(countCalls(calls, QStringLiteral("Zelcor_FocuserOff")) >= offs + 10,
             "the off command is no longer sent again");
}

QTEST_GUILESS_MAIN(TestAlpacaStops)
#include "test_alpaca_stops.moc"
