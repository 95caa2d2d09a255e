// The server as a whole: discovery finds it, the management API describes
// it with a UniqueID that a restart keeps, the setup page shows and keeps
// the settings, and a signal that ends the server leaves the motor off.
#include "ServerProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <csignal>

// Each slot launches its own ServerProcess, so no test depends on a server or its settings left by
// another, except where a test restarts the same object on purpose.
class TestAlpacaServer : public QObject {
    Q_OBJECT

private slots:
    void discoveryAnswersWithThePort_data();
    void discoveryAnswersWithThePort();
    void managementDescribesTheServer();
    void theUniqueIdOutlivesARestart();
    void theSetupPageKeepsItsSettings();
    void theSetupPageRefusesBadValues_data();
    void theSetupPageRefusesBadValues();
    void aFailedConnectionSaysWhy();
    void aSignalLeavesTheMotorOff_data();
    void aSignalLeavesTheMotorOff();
};

namespace {
// Sends the question to the server on 127.0.0.1 only; the answers within
// half a second.
QList<QByteArray> ask(int discoveryPort, const QByteArray &question)
{
    QUdpSocket socket;
    // Port 0 lets the system pick a free local port; if binding fails the empty list comes back,
    // which fails the answered rows at the size check.
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return {};
    socket.writeDatagram(question, QHostAddress::LocalHost, quint16(discoveryPort));
    QList<QByteArray> answers;
    // Keeps reading until half a second passes with no datagram, so every answer is collected and
    // a second responder shows up as a size above one.
    while (socket.waitForReadyRead(500)) {
        // One wakeup can find several datagrams queued, so this drains them all before waiting
        // again.
        while (socket.hasPendingDatagrams())
            answers.append(socket.receiveDatagram().data());
    }
    return answers;
}
} // namespace

// Only the exact version-1 question gets an answer; a later version's question, other text and an
// empty datagram must get silence.
void TestAlpacaServer::discoveryAnswersWithThePort_data()
{
    QTest::addColumn<QByteArray>("question");
    QTest::addColumn<bool>("answered");
    QTest::newRow("the question") << QByteArray("alpacadiscovery1") << true;
    QTest::newRow("another version's question") << QByteArray("alpacadiscovery2") << false;
    QTest::newRow("anything else") << QByteArray("hello") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestAlpacaServer::discoveryAnswersWithThePort()
{
    QFETCH(QByteArray, question);
    QFETCH(bool, answered);
    ServerProcess server;
    QVERIFY(server.start());
    // The discovery port is checked before asking, so that a failed ask is not mistaken for a
    // server that stays silent.
    QVERIFY(server.discoveryPort() > 0);
    const QList<QByteArray> answers = ask(server.discoveryPort(), question);
    if (!answered) {
        QVERIFY(answers.isEmpty());
        return;
    }
    // Exactly one reply: the server must answer once per question.
    QCOMPARE(answers.size(), 1);
    const QJsonObject answer = QJsonDocument::fromJson(answers.first()).object();
    // The answer must name the HTTP port this server listens on, not the discovery port.
    QCOMPARE(answer.value(QStringLiteral("AlpacaPort")).toInt(), server.port());
    // The port it names serves the API.
    QCOMPARE(server.request("GET", QStringLiteral("/management/apiversions")).value(), QJsonValue(QJsonArray{1}));
}

void TestAlpacaServer::managementDescribesTheServer()
{
    ServerProcess server;
    QVERIFY(server.start());
    const Reply description = server.request("GET", QStringLiteral("/management/v1/description"));
    QCOMPARE(description.errorNumber(), 0);
    const QJsonObject value = description.value().toObject();
    // QVERIFY2 passes the field name as the failure message, so a missing field is reported by
    // name.
    for (const char *field : {"ServerName", "Manufacturer", "ManufacturerVersion", "Location"})
        QVERIFY2(value.value(QLatin1String(field)).isString(), field);
    QVERIFY(!value.value(QStringLiteral("ServerName")).toString().isEmpty());

    const Reply devices = server.request("GET", QStringLiteral("/management/v1/configureddevices"));
    QCOMPARE(devices.errorNumber(), 0);
    const QJsonArray list = devices.value().toArray();
    QCOMPARE(list.size(), 1);
    const QJsonObject device = list.first().toObject();
    QCOMPARE(device.value(QStringLiteral("DeviceType")).toString(), QStringLiteral("Focuser"));
    // The -1 default keeps a missing DeviceNumber from passing as 0.
    QCOMPARE(device.value(QStringLiteral("DeviceNumber")).toInt(-1), 0);
    QVERIFY(!device.value(QStringLiteral("DeviceName")).toString().isEmpty());
    QVERIFY(!device.value(QStringLiteral("UniqueID")).toString().isEmpty());
}

void TestAlpacaServer::theUniqueIdOutlivesARestart()
{
    // Reads the UniqueID of the first configured device, the only one managementDescribesTheServer
    // allows.
    const auto uniqueId = [](ServerProcess &server) {
        const Reply devices = server.request("GET", QStringLiteral("/management/v1/configureddevices"));
        return devices.value().toArray().first()[QStringLiteral("UniqueID")].toString();
    };
    ServerProcess server;
    QVERIFY(server.start());
    const QString first = uniqueId(server);
    QVERIFY(!first.isEmpty());
    // Terminating and waiting for exit before starting again lets the same object restart on the
    // settings the first run wrote.
    server.process().terminate();
    QVERIFY(server.waitForExit());
    QVERIFY(server.start());
    QCOMPARE(uniqueId(server), first);
    // Another server's settings make another device.
    ServerProcess other;
    QVERIFY(other.start());
    QVERIFY(uniqueId(other) != first);
}

void TestAlpacaServer::theSetupPageKeepsItsSettings()
{
    ServerProcess server;
    QVERIFY(server.start());
    const Reply index = server.request("GET", QStringLiteral("/setup"));
    QCOMPARE(index.status, 200);
    QVERIFY(index.body.contains("/setup/v1/focuser/0/setup"));
    const Reply form = server.request("GET", QStringLiteral("/setup/v1/focuser/0/setup"));
    QCOMPARE(form.status, 200);
    // The library the server opens, shown and not to be changed here.
    QVERIFY(form.body.contains("readonly"));
    QVERIFY(form.body.contains("zelcorsim"));

    // A zero reading of 1.5 and a unit of 25400 microns should, per the checks below, give 10000
    // steps per unit: 25400 / 10000 = 2.54 microns per step, and (5.0 - 1.5) × 10000 = 35000
    // steps.
    const Reply kept = server.postSetupForm(QStringLiteral("maxsteps=90000&zeroreading=1.5&approach=above&tolerance=2"
                                                           "&micronsperunit=25400"));
    QCOMPARE(kept.status, 200);
    QVERIFY(server.connect());
    QCOMPARE(server.get(QStringLiteral("maxstep")).value().toInt(), 90000);
    QCOMPARE(server.get(QStringLiteral("stepsize")).value().toDouble(), 2.54);
    // Steps count from the new zero: the simulator starts at reading 5.0.
    QCOMPARE(*server.position(), 35000);
    // Kept for the next run.
    server.process().terminate();
    // The restart below shows the settings were written to disk and not only held in memory.
    QVERIFY(server.waitForExit());
    QVERIFY(server.start());
    QVERIFY(server.connect());
    QCOMPARE(server.get(QStringLiteral("maxstep")).value().toInt(), 90000);
    // The approach is a select box, so a kept "above" shows as its selected option.
    QVERIFY(
        server.request("GET", QStringLiteral("/setup/v1/focuser/0/setup")).body.contains("value=\"above\" selected"));
}

void TestAlpacaServer::theSetupPageRefusesBadValues_data()
{
    QTest::addColumn<QString>("form");
    // Shared tail of valid fields, so each row breaks just one value.
    const QString rest = QStringLiteral("&approach=below&micronsperunit=1000");
    QTest::newRow("maximum not a number") << "maxsteps=lots&zeroreading=0&tolerance=1" + rest;
    QTest::newRow("maximum of 0") << "maxsteps=0&zeroreading=0&tolerance=1" + rest;
    QTest::newRow("fractional tolerance") << "maxsteps=1000&zeroreading=0&tolerance=1.5" + rest;
    QTest::newRow("tolerance of 0") << "maxsteps=1000&zeroreading=0&tolerance=0" + rest;
    QTest::newRow("zero missing") << "maxsteps=1000&tolerance=1" + rest;
    QTest::newRow("maximum beyond ten million") << "maxsteps=99999999999&zeroreading=0&tolerance=1" + rest;
    QTest::newRow("a unit of almost nothing")
        << QStringLiteral("maxsteps=1000&zeroreading=0&tolerance=1&approach=below&micronsperunit=1e-300");
    QTest::newRow("approach sideways") << QStringLiteral(
        "maxsteps=1000&zeroreading=0&tolerance=1&approach=side&micronsperunit=1000");
}

void TestAlpacaServer::theSetupPageRefusesBadValues()
{
    QFETCH(QString, form);
    ServerProcess server;
    QVERIFY(server.start());
    const Reply refused = server.postSetupForm(form);
    // A refused form answers 400 and the page says "Not kept".
    QCOMPARE(refused.status, 400);
    QVERIFY(refused.body.contains("Not kept"));
    QVERIFY(server.connect());
    // 127000 is the maximum a fresh server reports, so an unchanged value proves nothing from the
    // refused form was applied.
    QCOMPARE(server.get(QStringLiteral("maxstep")).value().toInt(), 127000);
}

void TestAlpacaServer::aFailedConnectionSaysWhy()
{
    const QString missing = QStringLiteral("/nonexistent/libZelcor_DLL.so");
    // The adapter path names a library that does not exist, so every connection attempt must fail.
    ServerProcess server({QStringLiteral("--adapter"), missing});
    QVERIFY(server.start());
    // At once for the older way.
    const Reply refused = server.put(QStringLiteral("connected"), QStringLiteral("Connected=True"));
    QCOMPARE(refused.errorNumber(), 0x500);
    QVERIFY(refused.json.value(QStringLiteral("ErrorMessage")).toString().contains(missing));
    // Connect returns at once; Connecting tells the failure, once.
    QCOMPARE(server.put(QStringLiteral("connect")).errorNumber(), 0);
    Reply connecting;
    // Polls up to 250 times, 20 ms apart (about 5 s), stopping at the first error or once
    // Connecting turns false.
    for (int look = 0; look < 250; ++look) {
        connecting = server.get(QStringLiteral("connecting"));
        if (connecting.errorNumber() != 0 || !connecting.value().toBool())
            break;
        QTest::qWait(20);
    }
    QCOMPARE(connecting.errorNumber(), 0x500);
    QVERIFY(connecting.json.value(QStringLiteral("ErrorMessage")).toString().contains(missing));
    // The failure is told only once: the next read is a plain false with no error.
    const Reply after = server.get(QStringLiteral("connecting"));
    QCOMPARE(after.errorNumber(), 0);
    QCOMPARE(after.value(), QJsonValue(false));
    QCOMPARE(server.get(QStringLiteral("connected")).value(), QJsonValue(false));
}

void TestAlpacaServer::aSignalLeavesTheMotorOff_data()
{
    QTest::addColumn<int>("signal");
    // The three signals that commonly ask a process to end.
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestAlpacaServer::aSignalLeavesTheMotorOff()
{
    QFETCH(int, signal);
    ServerProcess server;
    QVERIFY(server.start());
    QVERIFY(server.connect());
    // No motion model yet: the move calibrates first, which runs the motor
    // back and forth for some seconds.
    QCOMPARE(server.put(QStringLiteral("move"), QStringLiteral("Position=60000")).errorNumber(), 0);
    // Waiting for the motor to start makes the signal land mid-motion, the case the test is about.
    QVERIFY(server.waitForMotorOn());
    ::kill(pid_t(server.process().processId()), signal);
    QVERIFY(server.waitForExit());
    // Ended by the signal, as without a handler, after the motor went off.
    QCOMPARE(server.process().exitStatus(), QProcess::CrashExit);
    const QList<SimCall> calls = server.simCalls();
    // The simulator's recorded calls must end with the motor off, and the adapter must have been
    // closed at least once.
    QVERIFY(endsWithMotorOff(calls));
    QVERIFY(countCalls(calls, QStringLiteral("Zelcor_Close")) >= 1);
}

// No GUI application is created; the tests need only networking and processes.
QTEST_GUILESS_MAIN(TestAlpacaServer)
#include "test_alpaca_server.moc"
