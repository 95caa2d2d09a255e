// The rules every Alpaca client counts on, one row a rule, each checked
// against the real server: how a request is routed (400, 404, 405), how a value
// that does not parse or a PUT's parameter name in the wrong case is
// answered (400 with a text), which error number a refusal carries, that a
// GET's error still carries Value, and that no refused or malformed request
// moves the motor.
#include "ServerProcess.h"

#include <QJsonArray>
#include <QTest>

// server_ is connected and calibrated. idle_ is never connected, so the not-connected rows hold
// whatever the other tests did to server_.
class TestAlpacaRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachRequestGetsItsAnswer_data();
    void eachRequestGetsItsAnswer();
    void membersTellTheFocuser_data();
    void membersTellTheFocuser();
    void transactionNumbersComeBack();
    void parameterNameRules_data();
    void parameterNameRules();
    void aFocuserNotConnectedSaysSo_data();
    void aFocuserNotConnectedSaysSo();

private:
    // Connected, with a motion model from a first move.
    ServerProcess server_;
    // Never connected.
    ServerProcess idle_;
};

namespace {
// The trailing slash lets rows append a member name directly.
const QString kDevice = QStringLiteral("/api/v1/focuser/0/");
// A marker in the errorNumber column meaning the answer is plain text, not JSON; no expected error
// number in these rows is negative.
constexpr int kNotJson = -1;
constexpr int kNotImplemented = 0x400;
constexpr int kNotConnected = 0x407;
constexpr int kActionNotImplemented = 0x40C;
} // namespace

void TestAlpacaRules::initTestCase()
{
    QVERIFY(server_.startCalibrated());
    QVERIFY(idle_.start());
}

void TestAlpacaRules::eachRequestGetsItsAnswer_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("errorNumber"); // kNotJson: a text answer

    // Converts each row's C strings into the column types in column order, naming the row by its
    // rule.
    const auto row = [](const char *rule, const char *method, const QString &path, const char *parameters, int status,
                        int errorNumber) {
        QTest::newRow(rule) << QByteArray(method) << path << QString::fromLatin1(parameters) << status << errorNumber;
    };
    // Routing.
    row("a member's name is lower case", "GET", kDevice + "Position", "", 400, kNotJson);
    // Other device numbers, device types and API versions get 400, while an unknown management
    // path gets 404.
    row("only device number 0 is served", "GET", "/api/v1/focuser/1/position", "", 400, kNotJson);
    row("only a focuser is served", "GET", "/api/v1/camera/0/position", "", 400, kNotJson);
    row("an unknown member is a bad request", "GET", kDevice + "speed", "", 400, kNotJson);
    row("only API version 1 is served", "GET", "/api/v2/focuser/0/position", "", 400, kNotJson);
    row("an unknown management path is not found", "GET", "/management/v2/description", "", 404, kNotJson);
    // From here on, 405 means a known path was reached with a method it does not take.
    row("a property that is only read refuses PUT", "PUT", kDevice + "position", "Position=1", 405, kNotJson);
    row("a command refuses GET", "GET", kDevice + "move", "Position=1", 405, kNotJson);
    row("POST reaches no member", "POST", kDevice + "ismoving", "a=1", 405, kNotJson);
    row("the management API takes GET only", "DELETE", "/management/apiversions", "", 405, kNotJson);
    // Values that do not parse: 400 with a text, before anything runs.
    row("a position is a whole number, not a word", "PUT", kDevice + "move", "Position=abc", 400, kNotJson);
    row("a position is a whole number, not a fraction", "PUT", kDevice + "move", "Position=1.5", 400, kNotJson);
    row("an empty position is malformed", "PUT", kDevice + "move", "Position=", 400, kNotJson);
    row("a move without a position is malformed", "PUT", kDevice + "move", "", 400, kNotJson);
    row("a position fits in 32 bits", "PUT", kDevice + "move", "Position=4294967296", 400, kNotJson);
    // "yes" is refused, though parameterNameRules shows that "TRUE" is taken, so only the words
    // True and False are read, in any case.
    row("Connected takes True or False", "PUT", kDevice + "connected", "Connected=yes", 400, kNotJson);
    row("a transaction number is not negative", "GET", kDevice + "ismoving", "ClientTransactionID=-1", 400, kNotJson);
    row("a transaction number is a number", "GET", kDevice + "ismoving", "ClientTransactionID=abc", 400, kNotJson);
    row("a transaction number fits in 32 bits", "GET", kDevice + "ismoving", "ClientTransactionID=4294967296", 400,
        kNotJson);
    row("a client number is a number", "PUT", kDevice + "halt", "ClientID=x", 400, kNotJson);
    // Refusals in the answer's error number.
    row("Temperature is not implemented", "GET", kDevice + "temperature", "", 200, kNotImplemented);
    row("CommandBlind is not implemented", "PUT", kDevice + "commandblind", "Command=x&Raw=true", 200, kNotImplemented);
    row("CommandBool is not implemented", "PUT", kDevice + "commandbool", "Command=x&Raw=true", 200, kNotImplemented);
    row("CommandString is not implemented", "PUT", kDevice + "commandstring", "Command=x&Raw=true", 200,
        kNotImplemented);
    row("no action is implemented", "PUT", kDevice + "action", "Action=x&Parameters=", 200, kActionNotImplemented);
    row("temperature compensation cannot be switched on", "PUT", kDevice + "tempcomp", "TempComp=True", 200,
        kNotImplemented);
    // Off is what compensation already is, so setting it is no error, while True gets
    // kNotImplemented.
    row("switching temperature compensation off is no error", "PUT", kDevice + "tempcomp", "TempComp=False", 200, 0);
    row("connecting a connected focuser is no error", "PUT", kDevice + "connected", "Connected=True", 200, 0);
    row("Halt with nothing moving is no error", "PUT", kDevice + "halt", "", 200, 0);
    row("the management API lists its versions", "GET", "/management/apiversions", "", 200, 0);
}

void TestAlpacaRules::eachRequestGetsItsAnswer()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, parameters);
    QFETCH(int, status);
    QFETCH(int, errorNumber);

    // The motor command count is taken before the request and compared again after a 50 ms wait,
    // so any row that reached the motor fails.
    const int motorCommandsBefore = server_.motorCommandCount();
    const Reply reply = server_.request(method, path, parameters);
    QCOMPARE(reply.status, status);
    // For text answers, the test expects reply.json to be empty.
    if (errorNumber == kNotJson) {
        QVERIFY2(!reply.body.trimmed().isEmpty(), "no text tells what was wrong");
        QVERIFY(reply.json.isEmpty());
    } else {
        QCOMPARE(reply.errorNumber(), errorNumber);
        // ErrorMessage is empty exactly when the error number is 0. ClientTransactionID is present
        // even when none was sent, and ServerTransactionID is positive.
        QCOMPARE(reply.json.value(QStringLiteral("ErrorMessage")).toString().isEmpty(), errorNumber == 0);
        QVERIFY(reply.json.contains(QStringLiteral("ClientTransactionID")));
        QVERIFY(reply.json.value(QStringLiteral("ServerTransactionID")).toDouble() > 0);
    }
    // Given the server's time to act on what it should not have.
    QTest::qWait(50);
    QCOMPARE(server_.motorCommandCount(), motorCommandsBefore);
    // Each row must leave the focuser still, so the next row starts from rest.
    QVERIFY(server_.waitUntilStill(1000));
}

// Worked values: 12.7 units at 0.0001 each gives 127000 steps for MaxStep, and the same for
// MaxIncrement. 0.0001 mm is 0.1 microns for StepSize.
void TestAlpacaRules::membersTellTheFocuser_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("Absolute: moves go to positions") << "absolute" << QJsonValue(true);
    QTest::newRow("InterfaceVersion: 4") << "interfaceversion" << QJsonValue(4);
    QTest::newRow("MaxStep: 12.7 units in steps of 0.0001") << "maxstep" << QJsonValue(127000);
    QTest::newRow("MaxIncrement: the whole travel in one move") << "maxincrement" << QJsonValue(127000);
    QTest::newRow("StepSize: 0.0001 mm in microns") << "stepsize" << QJsonValue(0.1);
    QTest::newRow("TempComp: off") << "tempcomp" << QJsonValue(false);
    QTest::newRow("TempCompAvailable: no") << "tempcompavailable" << QJsonValue(false);
    QTest::newRow("SupportedActions: none") << "supportedactions" << QJsonValue(QJsonArray());
    QTest::newRow("Connected: yes") << "connected" << QJsonValue(true);
    QTest::newRow("Connecting: done") << "connecting" << QJsonValue(false);
    QTest::newRow("IsMoving: standing") << "ismoving" << QJsonValue(false);
    QTest::newRow("DriverVersion: major.minor") << "driverversion" << QJsonValue(QStringLiteral("1.1"));
}

void TestAlpacaRules::membersTellTheFocuser()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    const Reply reply = server_.get(member);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errorNumber(), 0);
    // Numbers are compared as doubles, so an integer expectation equals the same number parsed
    // from the JSON answer.
    if (value.isDouble())
        QCOMPARE(reply.value().toDouble(), value.toDouble());
    else
        QCOMPARE(reply.value(), value);
}

// 4294967295 is the largest value taken and must come back exactly; a double holds it without
// loss.
void TestAlpacaRules::transactionNumbersComeBack()
{
    // The client's number comes back as it was sent, 0 when none was; the
    // server's grows with every answer.
    const QList<QPair<QString, double>> sent = {
        {QStringLiteral("ClientTransactionID=11"), 11},
        {QStringLiteral("ClientTransactionID=4294967295"), 4294967295.0},
        {QString(), 0},
        {QStringLiteral("ClientID=3&ClientTransactionID=12"), 12},
    };
    double lastServerNumber = 0;
    for (const auto &[query, expected] : sent) {
        for (const char *method : {"GET", "PUT"}) {
            // Each query is sent both as a GET of position and as a PUT of halt, which with
            // nothing moving answers error 0 (as a row above expects). That gives eight answers
            // whose server numbers must keep rising.
            const QString member = QByteArray(method) == "GET" ? QStringLiteral("position") : QStringLiteral("halt");
            const Reply reply = server_.request(method, QStringLiteral("/api/v1/focuser/0/") + member, query);
            QCOMPARE(reply.errorNumber(), 0);
            QCOMPARE(reply.json.value(QStringLiteral("ClientTransactionID")).toDouble(), expected);
            const double serverNumber = reply.json.value(QStringLiteral("ServerTransactionID")).toDouble();
            QVERIFY2(serverNumber > lastServerNumber,
                     qPrintable(QStringLiteral("%1 after %2").arg(serverNumber).arg(lastServerNumber)));
            lastServerNumber = serverNumber;
        }
    }
    // The management API numbers its answers the same way.
    const Reply managed =
        server_.request("GET", QStringLiteral("/management/v1/description"), QStringLiteral("ClientTransactionID=99"));
    QCOMPARE(managed.json.value(QStringLiteral("ClientTransactionID")).toDouble(), 99.0);
    QVERIFY(managed.json.value(QStringLiteral("ServerTransactionID")).toDouble() > lastServerNumber);
}

// A PUT's parameter names count only when spelled as the API spells them, while a GET's count in
// any case. The says text must appear in the body. The empty default is found in any body, so that
// check only bites on rows that set it.
void TestAlpacaRules::parameterNameRules_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("errorNumber"); // kNotJson: a text answer
    QTest::addColumn<double>("clientTransactionId");
    QTest::addColumn<QString>("says"); // what the answer's text names
    const auto row = [](const char *rule, const char *method, const char *member, const char *parameters, int status,
                        int errorNumber, double clientTransactionId, const char *says = "") {
        QTest::newRow(rule) << QByteArray(method) << QString::fromLatin1(member) << QString::fromLatin1(parameters)
                            << status << errorNumber << clientTransactionId << QString::fromLatin1(says);
    };
    // A PUT's names count only as the API writes them: a mis-cased one is
    // refused with what is wrong with it, and nothing is done.
    row("a PUT's name in the wrong case is refused: pOSITION", "PUT", "move", "pOSITION=100&ClientTransactionID=21",
        400, kNotJson, 0, "Position was sent as \"pOSITION\"");
    row("a PUT's name in lower case is refused: position", "PUT", "move", "position=100&ClientTransactionID=22", 400,
        kNotJson, 0, "Position was sent as \"position\"");
    row("a PUT's name in lower case is refused: connected", "PUT", "connected", "connected=true&ClientTransactionID=23",
        400, kNotJson, 0, "Connected was sent as \"connected\"");
    row("a PUT without the name is told it is missing", "PUT", "move", "ClientTransactionID=28", 400, kNotJson, 0,
        "Position is missing");
    // The lower-case clienttransactionid is ignored rather than refused, so the request succeeds
    // and 0 comes back.
    row("a PUT's lower-case clienttransactionid is not taken", "PUT", "connected",
        "Connected=True&clienttransactionid=24", 200, 0, 0);
    // clientid=x is not read, so its non-number value does not draw the 400 that "ClientID=x"
    // draws in the routing table.
    row("a PUT's lower-case clientid is not read", "PUT", "connected",
        "Connected=True&clientid=x&ClientTransactionID=25", 200, 0, 25);
    // Names are case-exact, but values are not: "TRUE" connects.
    row("a PUT's values are read in any case: TRUE", "PUT", "connected", "Connected=TRUE&ClientTransactionID=26", 200,
        0, 26);
    // A GET's names are matched in any case: the transaction number 27 is read back.
    row("a GET's names are matched in any case", "GET", "ismoving", "clienttransactionid=27&CLIENTID=1", 200, 0, 27);
}

void TestAlpacaRules::parameterNameRules()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, member);
    QFETCH(QString, parameters);
    QFETCH(int, status);
    QFETCH(int, errorNumber);
    QFETCH(double, clientTransactionId);
    QFETCH(QString, says);
    // Like the routing rows, no row here may send a motor command.
    const int motorCommandsBefore = server_.motorCommandCount();
    const Reply reply = server_.request(method, QStringLiteral("/api/v1/focuser/0/") + member, parameters);
    QCOMPARE(reply.status, status);
    if (errorNumber == kNotJson) {
        QVERIFY2(!reply.body.trimmed().isEmpty(), "no text tells what was wrong");
    } else {
        QCOMPARE(reply.errorNumber(), errorNumber);
        QCOMPARE(reply.json.value(QStringLiteral("ClientTransactionID")).toDouble(), clientTransactionId);
    }
    QVERIFY2(reply.body.contains(says.toUtf8()), reply.body.constData());
    QTest::qWait(50);
    QCOMPARE(server_.motorCommandCount(), motorCommandsBefore);
}

// Rows: each member that needs the focuser answers kNotConnected with status 200; members that
// describe the device, and Disconnect, answer 0.
void TestAlpacaRules::aFocuserNotConnectedSaysSo_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("errorNumber");
    // addRow builds each row's name from the %s format.
    for (const char *member : {"position", "ismoving", "absolute", "maxstep", "maxincrement", "stepsize", "tempcomp",
                               "tempcompavailable", "devicestate"})
        QTest::addRow("%s needs a connection", member)
            << QByteArray("GET") << QString::fromLatin1(member) << QString() << kNotConnected;
    QTest::newRow("Move needs a connection") << QByteArray("PUT") << "move"
                                             << "Position=1000" << kNotConnected;
    QTest::newRow("Halt needs a connection") << QByteArray("PUT") << "halt"
                                             << "" << kNotConnected;
    // What the device tells of itself needs none.
    QTest::newRow("Connected") << QByteArray("GET") << "connected"
                               << "" << 0;
    QTest::newRow("InterfaceVersion") << QByteArray("GET") << "interfaceversion"
                                      << "" << 0;
    QTest::newRow("Name") << QByteArray("GET") << "name"
                          << "" << 0;
    QTest::newRow("Description") << QByteArray("GET") << "description"
                                 << "" << 0;
    QTest::newRow("DriverInfo") << QByteArray("GET") << "driverinfo"
                                << "" << 0;
    QTest::newRow("Disconnect of a focuser not connected") << QByteArray("PUT") << "disconnect"
                                                           << "" << 0;
}

void TestAlpacaRules::aFocuserNotConnectedSaysSo()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, member);
    QFETCH(QString, parameters);
    QFETCH(int, errorNumber);
    const Reply reply = idle_.request(method, QStringLiteral("/api/v1/focuser/0/") + member, parameters);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.errorNumber(), errorNumber);
    // A GET carries Value even with an error (its type's empty value), so
    // that strict clients can read the answer.
    if (method == "GET")
        QVERIFY2(reply.json.contains(QStringLiteral("Value")), reply.body.constData());
    // Nothing was ever opened, let alone moved.
    QCOMPARE(idle_.motorCommandCount(), 0);
    // After every row, Disconnect included, idle_ is still not connected, and no motor command was
    // ever sent.
    QCOMPARE(idle_.get(QStringLiteral("connected")).value(), QJsonValue(false));
}

QTEST_GUILESS_MAIN(TestAlpacaRules)
#include "test_alpaca_rules.moc"
