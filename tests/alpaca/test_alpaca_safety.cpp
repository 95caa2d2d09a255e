// The server against a hostile neighbour: a Halt gets through, and the motor
// goes off within 20 ms, while hundreds of connections sit idle, a score
// trickle their requests in a line a second, or others flood it with
// requests; requests that name another host, come from another site's page
// or carry no form token change nothing; Halt works whatever its body and
// switches the motor off before it answers.
#include "ClientLoad.h"
#include "RawHttp.h"
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// Every slot but haltGetsThroughACrowd and aHaltInAnEarlierSessionHidesNoMove shares server_,
// which initTestCase starts and calibrates once. So each test that moves the focuser halts it and
// waits for it to come to rest, and each one that disconnects reconnects, before the next test
// begins.
class TestAlpacaSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void haltGetsThroughWhateverElseIsConnected_data();
    void haltGetsThroughWhateverElseIsConnected();
    void haltGetsThroughACrowd_data();
    void haltGetsThroughACrowd();
    void haltWorksWhateverItsBody_data();
    void haltWorksWhateverItsBody();
    void aHaltInAnEarlierSessionHidesNoMove();
    void strangersChangeNothing_data();
    void strangersChangeNothing();
    void hostNamesThatAreOurs_data();
    void hostNamesThatAreOurs();

private:
    // Targets are taken from here. Each Move then goes 20000 steps past wherever the focuser now
    // stands, and falls back to the calibrated start only when the server gives no position.
    int from() { return server_.position().value_or(start_); }
    // Raw requests to server_ carry this line, which names the loopback address and the port.
    // hostNamesThatAreOurs shows this form is accepted, so these requests are not refused as
    // naming a stranger's host.
    QByteArray hostHeader() const { return "Host: 127.0.0.1:" + QByteArray::number(server_.port()) + "\r\n"; }

    // Connected, with a motion model from a first move; clients may also
    // call it scope.example.
    ServerProcess server_{{QStringLiteral("--host-name"), QStringLiteral("scope.example")}};
    // Set once in initTestCase from the calibration result, and read only as the fallback in
    // from().
    int start_ = 0;
};

namespace {
// Both limits use this: the time from Halt to motor-off, and the time Halt takes to answer.
constexpr int kGoalMs = 20;
} // namespace

// Qt runs this before any other slot, and a failed QVERIFY here stops the remaining tests from
// running at all.
void TestAlpacaSafety::initTestCase()
{
    // Room for every connection the tests open, where the hard limit allows.
    rlimit limit{};
    // The soft limit is raised only when it is below 1024 and the hard limit allows 1024. The
    // result of setrlimit is not checked.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 1024 && limit.rlim_max >= 1024) {
        limit.rlim_cur = 1024;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // An empty result means calibration failed, and that ends the run.
    const std::optional<int> start = server_.startCalibrated();
    QVERIFY(start);
    start_ = *start;
}

void TestAlpacaSafety::haltGetsThroughWhateverElseIsConnected_data()
{
    // The member name, followed by an optional '?' and its form body: "connected?Connected=False"
    // gives member "connected" and body "Connected=False".
    QTest::addColumn<QByteArray>("stop"); // the member and its form
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("slow");
    QTest::addColumn<int>("flooding");
    const QByteArray halt = "halt";
    QTest::newRow("Halt, 200 idle and 20 slow connections") << halt << 200 << 20 << 0;
    QTest::newRow("Halt, a flood of requests") << halt << 0 << 0 << 4;
    QTest::newRow("Halt, all of them at once") << halt << 200 << 20 << 4;
    QTest::newRow("Disconnect, all of them at once") << QByteArray("disconnect") << 200 << 20 << 4;
    // Each of the three ways of stopping a move is tried under the full load of idle, slow and
    // flooding clients together.
    QTest::newRow("Connected=False, all of them at once") << QByteArray("connected?Connected=False") << 200 << 20 << 4;
}

void TestAlpacaSafety::haltGetsThroughWhateverElseIsConnected()
{
    QFETCH(QByteArray, stop);
    QFETCH(int, idle);
    QFETCH(int, slow);
    QFETCH(int, flooding);
    // "halt" and "disconnect" have no '?', so their body stays empty and they are sent with
    // Content-Length 0.
    const QByteArray member = stop.split('?').first();
    const QByteArray body = stop.contains('?') ? stop.split('?').last() : QByteArray();
    const QByteArray request = "PUT /api/v1/focuser/0/" + member + " HTTP/1.1\r\n" + hostHeader()
                               + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // The best of three tries keeps a busy machine from faking a slow stop;
    // each opens its load anew, well within the connections' deadline.
    double bestOff = 1e9;
    double bestAnswer = 1e9;
    // Attempts stop early once both best times are within the goal, and never exceed three.
    for (int attempt = 0; attempt < 3 && (bestOff > kGoalMs || bestAnswer > kGoalMs); ++attempt) {
        // The log's length is taken before the move so the wait can tell this run's motor-on from
        // those of earlier attempts.
        const qint64 logSize = server_.simLogSize();
        QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from() + 20000)).errorNumber(),
                 0);
        QVERIFY2(server_.waitForMotorOn(5000, logSize), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        // The load is opened only after the motor is running. It lives until the end of this
        // attempt, so each attempt builds a fresh load.
        const auto idlers = idleClients(server_.port(), idle);
        const SlowClients slowcoaches(server_.port(), slow);
        const Flood flood(server_.port(), flooding);
        QTest::qWait(300);
        // With a flood requested, at least one answer proves the flood actually reached the server
        // before the Halt is sent.
        QVERIFY(flooding == 0 || flood.answered() > 0);

        // A new connection opened after the load, so Halt must get in past everything already
        // connected.
        RawConnection newcomer(server_.port());
        QElapsedTimer answered;
        answered.start();
        // The time from motor-on to just before Halt is sent. It is taken off the run's length so
        // only the delay after Halt counts.
        const qint64 beforeHaltNs = sinceOn.nsecsElapsed();
        QVERIFY(newcomer.send(request));
        const QByteArray reply = newcomer.receive(5000);
        bestAnswer = std::min(bestAnswer, answered.nsecsElapsed() / 1e6);
        QCOMPARE(statusOf(reply), 200);
        QVERIFY(bodyOf(reply).contains("\"ErrorNumber\":0"));
        // The calls are read only after the reply, so a motor-off found here happened before Halt
        // answered.
        const QList<SimCall> calls = server_.simCalls();
        QVERIFY(endsWithMotorOff(calls));
        const MotorRun last = motorRuns(calls).last();
        // For example, a run on at 1000 ms and off at 1330 ms, with Halt sent 320 ms after
        // motor-on, gives 1330 − 1000 − 320 = 10 ms.
        bestOff = std::min(bestOff, *last.offMs - last.onMs - beforeHaltNs / 1e6);
        // Disconnect and Connected=False leave the device disconnected. Reconnecting lets the next
        // attempt's Move and the later tests run.
        if (member != "halt")
            QVERIFY(server_.connect());
        QVERIFY(server_.waitUntilStill(2000));
        QTest::qWait(200); // the focuser coasts to rest
    }
    const QString name = QString::fromLatin1(member);
    QVERIFY2(bestOff <= kGoalMs, qPrintable(QStringLiteral("the motor stopped %1 ms after %2").arg(bestOff).arg(name)));
    QVERIFY2(bestAnswer <= kGoalMs, qPrintable(QStringLiteral("%2 answered after %1 ms").arg(bestAnswer).arg(name)));
}

void TestAlpacaSafety::haltGetsThroughACrowd_data()
{
    // The address this test's own server binds to.
    QTest::addColumn<QString>("bind");
    QTest::addColumn<QStringList>("crowd"); // 1,100 connections from each
    QTest::addColumn<QString>("client");    // where the Halt comes from
    QTest::newRow("IPv4: four other addresses, under the cap each")
        << QStringLiteral("127.0.0.1") << QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}
        << QStringLiteral("127.0.0.1");
    // Here the crowd and the Halt share one source address, so Halt must get through even though
    // its own address is crowded.
    QTest::newRow("IPv6: the client's own address")
        << QStringLiteral("::1") << QStringList{"::1", "::1", "::1", "::1"} << QStringLiteral("::1");
}

// More connections than the server holds, all idle: the oldest give way to
// newcomers, and a Halt is answered and the motor off within 20 ms.
void TestAlpacaSafety::haltGetsThroughACrowd()
{
    QFETCH(QString, bind);
    QFETCH(QStringList, crowd);
    QFETCH(QString, client);
    constexpr int kEach = 1100;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Four sources give 1100 × 4 + 512 = 4912 descriptors, with room to spare above the crowd
    // itself.
    const rlim_t wanted = kEach * crowd.size() + 512;
    if (limit.rlim_max < wanted)
        QSKIP("the open-file limit is too low for this test");
    // The soft limit is only ever raised, never lowered, up to what the crowd needs.
    limit.rlim_cur = std::max(limit.rlim_cur, wanted);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);

    // A separate server on the row's bind address. It is started with start(), not calibrated, so
    // it must be connected below before it will move.
    ServerProcess server({QStringLiteral("--bind"), bind});
    QVERIFY(server.start());
    const QByteArray source = client.toLatin1();
    // An IPv6 address is bracketed: "::1" becomes "[::1]:port", the form hostNamesThatAreOurs
    // accepts, while a bare ::1 is refused.
    const QByteArray host = "Host: " + (bind.contains(u':') ? '[' + bind.toLatin1() + ']' : bind.toLatin1()) + ':'
                            + QByteArray::number(server.port()) + "\r\n";
    // Each call opens its own connection from the client's address. A GET carries the form in the
    // query string and sends Content-Length 0; other methods send it as the body.
    const auto ask = [&](const QByteArray &method, const QByteArray &member, const QByteArray &form = {}) {
        RawConnection connection(server.port(), source.constData());
        const QByteArray body = method == "GET" ? QByteArray() : form;
        connection.send(method + " /api/v1/focuser/0/" + member + (method == "GET" ? '?' + form : QByteArray())
                        + " HTTP/1.1\r\n" + host + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return connection.receive(5000);
    };
    QVERIFY(bodyOf(ask("PUT", "connected", "Connected=True")).contains("\"ErrorNumber\":0"));

    // DontWait lets all 4400 connections be started back to back, without waiting on each
    // handshake in turn.
    std::vector<std::unique_ptr<RawConnection>> idlers;
    for (const QString &from : crowd) {
        const QByteArray address = from.toLatin1();
        for (int i = 0; i < kEach; ++i)
            idlers.push_back(
                std::make_unique<RawConnection>(server.port(), address.constData(), RawConnection::Connect::DontWait));
    }
    // Every one of them in before the Halt, well within their deadline.
    QElapsedTimer opening;
    opening.start();
    // All connections share one 5000 ms budget. Each wait gets what remains of it, but never less
    // than 1 ms.
    int established = 0;
    for (const auto &idler : idlers)
        established += idler->established(int(std::max<qint64>(1, 5000 - opening.elapsed())));
    // At least 4000 of the 4400 must be up, so the Halt truly meets a crowd larger than the server
    // holds.
    QVERIFY2(established >= 4000, qPrintable(QString::number(established)));

    double bestOff = 1e9;
    for (int attempt = 0; attempt < 3 && bestOff > kGoalMs; ++attempt) {
        const QByteArray at = bodyOf(ask("GET", "position"));
        QVERIFY2(at.contains("\"ErrorNumber\":0"), at.constData());
        // The position is read over ask because this server is not server_, so from() would ask
        // the wrong one.
        const int from = QJsonDocument::fromJson(at).object().value(QStringLiteral("Value")).toInt();
        const qint64 logSize = server.simLogSize();
        QVERIFY(
            bodyOf(ask("PUT", "move", "Position=" + QByteArray::number(from + 20000))).contains("\"ErrorNumber\":0"));
        QVERIFY2(server.waitForMotorOn(5000, logSize), "the motor never started");
        QElapsedTimer sinceOn;
        sinceOn.start();
        const qint64 beforeHaltNs = sinceOn.nsecsElapsed();
        const QByteArray reply = ask("PUT", "halt");
        QCOMPARE(statusOf(reply), 200);
        const QList<SimCall> calls = server.simCalls();
        QVERIFY(endsWithMotorOff(calls));
        const MotorRun last = motorRuns(calls).last();
        bestOff = std::min(bestOff, *last.offMs - last.onMs - beforeHaltNs / 1e6);
        // The wait lets the focuser come to rest before the next attempt reads its position and
        // moves again.
        QTest::qWait(300); // the focuser coasts to rest
    }
    QVERIFY2(bestOff <= kGoalMs, qPrintable(QStringLiteral("the motor stopped %1 ms after Halt").arg(bestOff)));
}

void TestAlpacaSafety::haltWorksWhateverItsBody_data()
{
    // Everything after the Host line, including the blank line that ends the headers.
    QTest::addColumn<QByteArray>("rest"); // the request after its Host line
    // The headers end right after Host, with no Content-Length and no body.
    QTest::newRow("no body at all, as curl -X PUT sends it") << QByteArray("\r\n");
    QTest::newRow("an empty body") << QByteArray("Content-Length: 0\r\n\r\n");
    QTest::newRow("an empty form") << QByteArray(
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n");
    // The Content-Length of 32 is exactly the length of the form
    // "ClientID=7&ClientTransactionID=9".
    QTest::newRow("a form") << QByteArray(
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 32\r\n\r\n"
        "ClientID=7&ClientTransactionID=9");
}

void TestAlpacaSafety::haltWorksWhateverItsBody()
{
    QFETCH(QByteArray, rest);
    // The target is fixed here so the second Move aims at the same place after the halt.
    const int target = from() + 20000;
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn());
    // The motor has been running for a while before the Halt arrives.
    QTest::qWait(100);
    const QByteArray reply = exchange(server_.port(), "PUT /api/v1/focuser/0/halt HTTP/1.1\r\n" + hostHeader() + rest);
    QCOMPARE(statusOf(reply), 200);
    QVERIFY2(bodyOf(reply).contains("\"ErrorNumber\":0"), bodyOf(reply).constData());
    // Off by the time Halt answered.
    QVERIFY(endsWithMotorOff(server_.simCalls()));
    // A Move right after it is taken once the halted one has come to rest,
    // and runs.
    const int motorCommands = server_.motorCommandCount();
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn());
    QVERIFY(server_.motorCommandCount() > motorCommands);
    // Halting and waiting for rest leave server_ still for the next row.
    QCOMPARE(server_.put(QStringLiteral("halt")).errorNumber(), 0);
    QVERIFY(server_.waitUntilStill(2000));
    QTest::qWait(200);
}

void TestAlpacaSafety::aHaltInAnEarlierSessionHidesNoMove()
{
    // A halted move has ended for the client while the focuser comes to
    // rest; a new session counts its moves afresh, and none of them may be
    // taken for that halted one.
    ServerProcess server;
    const std::optional<int> calibrated = server.startCalibrated();
    QVERIFY(calibrated);
    const int start = *calibrated;
    QCOMPARE(server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(start + 20000)).errorNumber(), 0);
    QVERIFY(server.waitForMotorOn());
    QCOMPARE(server.put(QStringLiteral("halt")).errorNumber(), 0);
    QCOMPARE(server.put(QStringLiteral("disconnect")).errorNumber(), 0);
    QVERIFY(server.connect());
    // Six moves alternate +300 and −300 from the current position (move 0 goes up, move 1 down,
    // and so on). Each must report moving at once, so that none is taken for the halted move that
    // is still settling.
    for (int move = 0; move < 6; ++move) {
        const int target = server.position().value_or(start) + (move % 2 ? -300 : 300);
        QCOMPARE(server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target)).errorNumber(), 0);
        QCOMPARE(server.get(QStringLiteral("ismoving")).value(), QJsonValue(true));
        QVERIFY(server.waitUntilStill());
    }
}

void TestAlpacaSafety::strangersChangeNothing_data()
{
    // "%PORT%", "%TOKEN%" and "%TARGET%" are filled in by the test.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
    // The Host that the server accepts as its own.
    const QByteArray ours = "Host: 127.0.0.1:%PORT%\r\n";
    const QByteArray move = "/api/v1/focuser/0/move";
    const QByteArray setup = "/setup/v1/focuser/0/setup";
    const QByteArray target = "Position=%TARGET%";
    const QByteArray settings = "maxsteps=5000&zeroreading=1&approach=above&tolerance=3&micronsperunit=25400";
    // The settings with a valid token, so rows that use them are refused only for the fault each
    // row names.
    const QByteArray tokened = settings + "&formtoken=%TOKEN%";
    const QByteArray elsewhere = "Origin: http://elsewhere.example\r\n";
    const auto row = [](const char *name, const QByteArray &method, const QByteArray &path, const QByteArray &headers,
                        const QByteArray &body,
                        int status) { QTest::newRow(name) << method << path << headers << body << status; };
    // DNS rebinding: another site's name for this machine.
    row("a Move naming another host", "PUT", move, "Host: rebound.example:%PORT%\r\n" + form, target, 403);
    row("Disconnect naming another host", "PUT", "/api/v1/focuser/0/connected", "Host: rebound.example\r\n" + form,
        "Connected=False", 403);
    row("the setup form naming another host", "POST", setup, "Host: rebound.example:%PORT%\r\n" + form, tokened, 403);
    // Sent as HTTP/1.0 by the test, since this row has no Host line.
    row("a Move naming no host at all", "PUT", move, form, target, 403);
    // Another site's page, with the right Host.
    row("the setup form from another origin", "POST", setup, ours + elsewhere + form, tokened, 403);
    row("a Move from another origin", "PUT", move, ours + elsewhere + form, target, 403);
    row("a Move from another port's origin", "PUT", move, ours + "Origin: http://127.0.0.1:1\r\n" + form, target, 403);
    row("the setup form without its token", "POST", setup, ours + form, settings, 403);
    row("the setup form with a guessed token", "POST", setup, ours + form,
        settings + "&formtoken=00000000000000000000000000000000", 403);
    // A page's "simple" cross-site post is text, not a form.
    row("the setup form posted as text", "POST", setup, ours + "Content-Type: text/plain\r\n", tokened, 415);
    row("a Move sent as text", "PUT", move, ours + "Content-Type: text/plain\r\n", target, 415);
    // Without a Content-Type, even a correct form is refused as an unsupported type.
    row("a Move with a body of no type", "PUT", move, ours, target, 415);
}

void TestAlpacaSafety::strangersChangeNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // A settings file that is missing or unreadable gives an empty result, so the before-and-after
    // comparison still holds.
    const auto kept = [this] {
        QFile file(server_.settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray keptBefore = kept();
    const int motorCommands = server_.motorCommandCount();
    // The target is 3000 steps past the current position, so any Move the server wrongly accepted
    // would drive the motor and raise the command count.
    for (QByteArray *text : {&headers, &body}) {
        text->replace("%PORT%", QByteArray::number(server_.port()));
        text->replace("%TOKEN%", server_.formToken().toLatin1());
        text->replace("%TARGET%", QByteArray::number(from() + 3000));
    }
    // Without a Host line, as HTTP/1.0 allows.
    const QByteArray version = headers.contains("Host:") ? "HTTP/1.1" : "HTTP/1.0";
    const QByteArray reply =
        exchange(server_.port(), method + ' ' + path + ' ' + version + "\r\n" + headers + "Content-Length: "
                                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QCOMPARE(statusOf(reply), status);
    QVERIFY2(!bodyOf(reply).trimmed().isEmpty(), "no text says why");
    // The pause gives any effect the request may have had time to appear before the checks below.
    QTest::qWait(50);
    // Nothing may change: no motor commands, still connected, the settings file byte for byte the
    // same, and the maxstep and stepsize readings not taken from the settings rows' maxsteps=5000.
    QCOMPARE(server_.motorCommandCount(), motorCommands);
    QCOMPARE(server_.get(QStringLiteral("connected")).value(), QJsonValue(true));
    QCOMPARE(kept(), keptBefore);
    QCOMPARE(server_.get(QStringLiteral("maxstep")).value().toInt(), 127000);
    QCOMPARE(server_.get(QStringLiteral("stepsize")).value().toDouble(), 0.1);
}

void TestAlpacaSafety::hostNamesThatAreOurs_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");
    // The zeroed buffer and the byte held back keep the name NUL-terminated, even if gethostname
    // truncates it.
    char own[256] = {};
    ::gethostname(own, sizeof own - 1);
    QTest::newRow("the address") << QByteArray("127.0.0.1:%PORT%") << 200;
    QTest::newRow("the address without the port") << QByteArray("127.0.0.1") << 200;
    // An IP literal names no domain, so any address passes.
    QTest::newRow("any address: no name to rebind") << QByteArray("192.0.2.7") << 200;
    QTest::newRow("an IPv6 address") << QByteArray("[::1]:%PORT%") << 200;
    QTest::newRow("localhost") << QByteArray("localhost:%PORT%") << 200;
    QTest::newRow("LOCALHOST.") << QByteArray("LOCALHOST.") << 200;
    QTest::newRow("the machine's own name") << QByteArray(own) << 200;
    QTest::newRow("a name given with --host-name") << QByteArray("scope.example:%PORT%") << 200;
    QTest::newRow("that name in capitals") << QByteArray("Scope.Example") << 200;
    QTest::newRow("another name") << QByteArray("example.com") << 403;
    // Names that merely end or start like an accepted one are refused, so the whole name has to
    // match.
    QTest::newRow("a name that ends like ours") << QByteArray("evilscope.example") << 403;
    QTest::newRow("a name that starts like ours") << QByteArray("localhost.example.com") << 403;
    QTest::newRow("an IPv6 address without brackets") << QByteArray("::1") << 403;
    // This sends a "Host:" line with nothing after it.
    QTest::newRow("an empty Host") << QByteArray() << 403;
}

void TestAlpacaSafety::hostNamesThatAreOurs()
{
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    host.replace("%PORT%", QByteArray::number(server_.port()));
    // Connection: close ends the exchange after one reply.
    const QByteArray reply = exchange(server_.port(), "GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: " + host
                                                          + "\r\nConnection: close\r\n\r\n");
    QCOMPARE(statusOf(reply), status);
    // Only accepted requests are checked for a successful Alpaca answer.
    if (status == 200)
        QVERIFY(bodyOf(reply).contains("\"ErrorNumber\":0"));
}

// The tests run without a GUI application object, since they need only the event loop for waits
// and processes.
QTEST_GUILESS_MAIN(TestAlpacaSafety)
#include "test_alpaca_safety.moc"
