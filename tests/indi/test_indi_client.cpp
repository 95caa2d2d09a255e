// A real INDI client: libindiclient's INDI::BaseClient, as KStars/Ekos uses
// it, connects over TCP to indi_nelvaris_focus behind a TCP bridge (socat,
// listening on 127.0.0.1 only, at a port the system picks), switches to the
// simulated focuser, moves it and disconnects; the driver then ends with the
// motor off. Skipped (exit 77) where socat is not installed.
#include "DriverProcess.h"

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {
const char kDevice[] = "Nelvaris";

// What the client last heard of one property.
struct Seen {
    IPState state = IPS_IDLE;
    std::map<std::string, double> numbers;
    std::map<std::string, bool> switches;
};

// Keeps a copy of every property as it arrives on the client's own thread,
// so that the test reads its copies and never the client's live objects.
class RecordingClient : public INDI::BaseClient {
public:
    // Waits until `accept` holds for the property, up to timeoutMs.
    bool waitFor(const std::string &name, const std::function<bool(const Seen &)> &accept, int timeoutMs)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            const auto it = seen_.find(name);
            return it != seen_.end() && accept(it->second);
        });
    }
    Seen seen(const std::string &name)
    {
        const std::lock_guard lock(mutex_);
        return seen_[name];
    }
    // Every property that was ever reported in Alert, with its message.
    std::vector<std::string> alerts()
    {
        const std::lock_guard lock(mutex_);
        return alerts_;
    }

protected:
    void newProperty(INDI::Property property) override { record(property); }
    void updateProperty(INDI::Property property) override { record(property); }

private:
    void record(INDI::Property property)
    {
        Seen copy;
        copy.state = property.getState();
        if (property.getType() == INDI_NUMBER) {
            for (const auto &number : INDI::PropertyNumber(property))
                copy.numbers[number.getName()] = number.getValue();
        } else if (property.getType() == INDI_SWITCH) {
            for (const auto &item : INDI::PropertySwitch(property))
                copy.switches[item.getName()] = item.getState() == ISS_ON;
        }
        {
            const std::lock_guard lock(mutex_);
            seen_[property.getName()] = copy;
            if (copy.state == IPS_ALERT)
                alerts_.push_back(property.getName());
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Seen> seen_;
    std::vector<std::string> alerts_;
};

bool settled(const Seen &s)
{
    return s.state == IPS_OK || s.state == IPS_ALERT;
}
} // namespace

class TestIndiClient : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void aClientMovesTheFocuserThroughATcpBridge();
    void anAutofocusRunEndsEveryMoveOk();

private:
    // Starts socat in front of the driver; the port it listens on, or 0.
    int startBridge(const DriverProcess &scratch);
    // The client connected to the simulated focuser through the bridge.
    bool connectSimulated(RecordingClient &client, int port);
    // One absolute move as an autofocus routine sends it: it must end Ok.
    bool moveTo(RecordingClient &client, double target, int timeoutMs = 30000);

    QProcess bridge_;
};

void TestIndiClient::cleanup()
{
    if (bridge_.state() != QProcess::NotRunning) {
        bridge_.terminate();
        if (!bridge_.waitForFinished(3000))
            bridge_.kill();
    }
}

int TestIndiClient::startBridge(const DriverProcess &scratch)
{
    bridge_.setProcessEnvironment(scratch.environment());
    bridge_.setProcessChannelMode(QProcess::SeparateChannels);
    bridge_.setReadChannel(QProcess::StandardError);
    // Port 0: the system picks a free one, which socat names when asked to
    // tell (-d -d); one client, then socat and the driver end.
    bridge_.start(QStandardPaths::findExecutable(QStringLiteral("socat")),
                  {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("TCP-LISTEN:0,bind=127.0.0.1,reuseaddr"),
                   QStringLiteral("EXEC:") + DriverProcess::executable()});
    const QRegularExpression listening(QStringLiteral("listening on AF=2 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray said;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && bridge_.waitForReadyRead(int(deadline.remainingTime()))) {
        said += bridge_.readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromLatin1(said));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    qWarning() << "socat said:" << said;
    return 0;
}

void TestIndiClient::aClientMovesTheFocuserThroughATcpBridge()
{
    const DriverProcess scratch; // environment and simulator log only: socat starts the driver
    const int port = startBridge(scratch);
    QVERIFY2(port > 0, "socat did not listen");

    RecordingClient client;
    client.setServer("127.0.0.1", unsigned(port));
    client.watchDevice(kDevice);
    QVERIFY(client.connectServer());
    QVERIFY2(client.waitFor(
                 "SIMULATION", [](const Seen &) { return true; }, 5000),
             "no properties came");
    client.sendNewSwitch(kDevice, "SIMULATION", "ENABLE");
    client.connectDevice(kDevice);
    QVERIFY2(client.waitFor(
                 "ABS_FOCUS_POSITION", [](const Seen &) { return true; }, 10000),
             "did not connect");

    // To a position, calibrating first as nothing was calibrated yet.
    const double start = client.seen("ABS_FOCUS_POSITION").numbers["FOCUS_ABSOLUTE_POSITION"];
    const double target = start + 1000;
    client.sendNewNumber(kDevice, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION", target);
    QVERIFY(client.waitFor(
        "ABS_FOCUS_POSITION", [](const Seen &s) { return s.state == IPS_BUSY; }, 5000));
    QVERIFY2(client.waitFor("ABS_FOCUS_POSITION", settled, 60000), "the move never ended");
    Seen position = client.seen("ABS_FOCUS_POSITION");
    QCOMPARE(position.state, IPS_OK);
    QVERIFY(std::fabs(position.numbers["FOCUS_ABSOLUTE_POSITION"] - target) <= 1);

    // And back in by a relative move.
    client.sendNewSwitch(kDevice, "FOCUS_MOTION", "FOCUS_INWARD");
    QVERIFY(client.waitFor(
        "FOCUS_MOTION", [](const Seen &s) { return s.switches.at("FOCUS_INWARD"); }, 5000));
    client.sendNewNumber(kDevice, "REL_FOCUS_POSITION", "FOCUS_RELATIVE_POSITION", 400);
    QVERIFY(client.waitFor(
        "REL_FOCUS_POSITION", [](const Seen &s) { return s.state == IPS_BUSY; }, 5000));
    QVERIFY2(client.waitFor("REL_FOCUS_POSITION", settled, 30000), "the relative move never ended");
    QCOMPARE(client.seen("REL_FOCUS_POSITION").state, IPS_OK);
    position = client.seen("ABS_FOCUS_POSITION");
    QVERIFY(std::fabs(position.numbers["FOCUS_ABSOLUTE_POSITION"] - (target - 400)) <= 1);

    // The client goes away: the bridge ends, and so does the driver.
    client.disconnectServer();
    QVERIFY(bridge_.waitForFinished(5000));
    const QList<SimCall> calls = scratch.simCalls();
    QVERIFY(endsWithMotorOff(calls));
    QTRY_COMPARE_WITH_TIMEOUT(scratch.simCalls().last().name, QStringLiteral("Zelcor_Close"), 5000);
}

bool TestIndiClient::connectSimulated(RecordingClient &client, int port)
{
    client.setServer("127.0.0.1", unsigned(port));
    client.watchDevice(kDevice);
    if (!client.connectServer()
        || !client.waitFor(
            "SIMULATION", [](const Seen &) { return true; }, 5000))
        return false;
    client.sendNewSwitch(kDevice, "SIMULATION", "ENABLE");
    client.connectDevice(kDevice);
    return client.waitFor(
        "ABS_FOCUS_POSITION", [](const Seen &) { return true; }, 10000);
}

bool TestIndiClient::moveTo(RecordingClient &client, double target, int timeoutMs)
{
    client.sendNewNumber(kDevice, "ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION", target);
    if (!client.waitFor(
            "ABS_FOCUS_POSITION", [](const Seen &s) { return s.state == IPS_BUSY; }, 5000)
        || !client.waitFor(
            "ABS_FOCUS_POSITION", [](const Seen &s) { return s.state != IPS_BUSY; }, timeoutMs))
        return false;
    const Seen end = client.seen("ABS_FOCUS_POSITION");
    const double at = end.numbers.at("FOCUS_ABSOLUTE_POSITION");
    if (end.state == IPS_OK && std::fabs(at - target) <= 1)
        return true;
    qWarning("the move to %.0f ended at %.0f in state %d", target, at, int(end.state));
    return false;
}

// As an autofocus routine drives a focuser: the direction set, then moves
// to positions only; out past the start, in past it to take up the
// backlash, then in by equal steps, twice. No property may ever go Alert,
// which such a routine takes for a focuser fault.
void TestIndiClient::anAutofocusRunEndsEveryMoveOk()
{
    const DriverProcess scratch;
    const int port = startBridge(scratch);
    QVERIFY2(port > 0, "socat did not listen");
    RecordingClient client;
    QVERIFY2(connectSimulated(client, port), "did not connect");
    client.sendNewSwitch(kDevice, "FOCUS_MOTION", "FOCUS_INWARD");
    const double start = client.seen("ABS_FOCUS_POSITION").numbers["FOCUS_ABSOLUTE_POSITION"];
    constexpr double kStep = 50;
    constexpr int kSteps = 10;
    for (int round = 0; round < 2; ++round) {
        QVERIFY2(moveTo(client, start + 5 * kStep, 60000), "out"); // the first calibrates
        QVERIFY2(moveTo(client, start - kStep), "overshoot back in");
        for (int step = 1; step <= kSteps; ++step)
            QVERIFY2(moveTo(client, start - kStep - step * kStep), qPrintable(QStringLiteral("step %1").arg(step)));
    }
    const std::vector<std::string> alerts = client.alerts();
    QVERIFY2(alerts.empty(), alerts.empty() ? "" : alerts.front().c_str());
    client.disconnectServer();
    QVERIFY(bridge_.waitForFinished(5000));
    QVERIFY(endsWithMotorOff(scratch.simCalls()));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()) {
        qInfo("SKIP: socat is not installed (scripts/setup.sh installs it)");
        return 77;
    }
    TestIndiClient test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_indi_client.moc"
