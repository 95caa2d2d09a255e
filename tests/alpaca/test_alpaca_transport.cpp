// The HTTP layer's own rules, against the real server: a path is routed as
// it was sent (an escape in it is never a separator); a malformed or
// oversized request is answered with the status that says so, never with
// silence; the setup page comes whole, whatever ranges are asked for; a
// request that trickles in is cut at its deadline; settings out of range in
// server.ini are reported and replaced; and a second server cannot take a
// port in use.
#include "RawHttp.h"
#include "ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

class TestAlpacaTransport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestsAsSent_data();
    void requestsAsSent();
    void theSetupPageComesWhole();
    void aTricklingRequestIsCutAtItsDeadline();
    void storedSettingsOutOfRange_data();
    void storedSettingsOutOfRange();
    void aSecondServerCannotTakeThePort();
    void aClientAddressHoldsSoManyConnections();

private:
    QByteArray get(const QByteArray &target, const QByteArray &headers = {}) const
    {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
    }

    ServerProcess server_;
};

void TestAlpacaTransport::initTestCase()
{
    QVERIFY(server_.start());
}

void TestAlpacaTransport::requestsAsSent_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const auto halt = [](const QByteArray &length) {
        return "PUT /api/v1/focuser/0/halt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\nContent-Length: "
               + length + "\r\nConnection: close\r\n\r\n";
    };
    QByteArray manyHeaders;
    for (int i = 0; i < 150; ++i)
        manyHeaders += "X-Header-" + QByteArray::number(i) + ": 1\r\n";
    // Routing: the path as it was sent.
    QTest::newRow("an escaped slash is no separator") << get("/api/v1/focuser/0%2Fname") << 400;
    QTest::newRow("an escaped letter is not decoded") << get("/api/v1/focuser/0/positio%6E") << 400;
    QTest::newRow("an escaped management path") << get("/management%2Fapiversions") << 404;
    QTest::newRow("the same path unescaped is served") << get("/api/v1/focuser/0/name") << 200;
    QTest::newRow("a query's escapes are decoded") << get("/api/v1/focuser/0/name?ClientTransactionID=%31%32") << 200;
    // The management API's rule for the setup pages of devices not here.
    QTest::newRow("a camera's setup page is forbidden") << get("/setup/v1/camera/0/setup") << 403;
    QTest::newRow("focuser 1's setup page is forbidden") << get("/setup/v1/focuser/1/setup") << 403;
    QTest::newRow("another page under /setup is not found") << get("/setup/v1/focuser/0/other") << 404;
    // Content-Length: a number of bytes, and not too many of them.
    QTest::newRow("a length of -1") << halt("-1") << 400;
    QTest::newRow("a length of 1e12") << halt("1e12") << 400;
    QTest::newRow("a length of junk") << halt("lots") << 400;
    QTest::newRow("a length beyond 64 bits") << halt("99999999999999999999") << 413;
    QTest::newRow("a length beyond what a form needs") << halt("1000000") << 413;
    // Headers: so many, and so large, and no more.
    QTest::newRow("150 header fields") << get("/api/v1/focuser/0/name", manyHeaders) << 431;
    QTest::newRow("a header of 40 kB") << get("/api/v1/focuser/0/name", "X-Big: " + QByteArray(40000, 'x') + "\r\n")
                                       << 431;
    // A query: so long, and so many parameters, and no more.
    QByteArray parameters = "ClientTransactionID=1";
    for (int i = 0; i < 600; ++i)
        parameters += "&p" + QByteArray::number(i) + "=1";
    QTest::newRow("600 query parameters") << get("/api/v1/focuser/0/name?" + parameters) << 414;
    QTest::newRow("a query of 40 kB") << get("/api/v1/focuser/0/name?x=" + QByteArray(40000, 'x')) << 414;
    // What request smuggling plays on.
    QTest::newRow("two Host headers") << get("/api/v1/focuser/0/name", "Host: 127.0.0.1\r\n") << 400;
    QTest::newRow("a length and a transfer encoding")
        << QByteArray("PUT /api/v1/focuser/0/halt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n"
                      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n0\r\n\r\n")
        << 400;
}

void TestAlpacaTransport::requestsAsSent()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const QByteArray reply = exchange(server_.port(), request);
    QCOMPARE(statusOf(reply), status);
    // The server goes on serving.
    QCOMPARE(server_.get(QStringLiteral("name")).status, 200);
}

void TestAlpacaTransport::theSetupPageComesWhole()
{
    const QByteArray plain = exchange(server_.port(), get("/setup/v1/focuser/0/setup"));
    QCOMPARE(statusOf(plain), 200);
    QByteArray ranges = "Range: bytes=0-0";
    for (int i = 1; i < 2000; ++i)
        ranges += ',' + QByteArray::number(i) + '-' + QByteArray::number(i);
    const QByteArray asked = exchange(server_.port(), get("/setup/v1/focuser/0/setup", ranges + "\r\n"));
    QCOMPARE(statusOf(asked), 200);
    QVERIFY(!asked.toLower().contains("content-range"));
    QCOMPARE(bodyOf(asked), bodyOf(plain));
}

void TestAlpacaTransport::aTricklingRequestIsCutAtItsDeadline()
{
    // A line every half second keeps any silence timeout from ever running
    // out; the request's own deadline (10 s) still does.
    RawConnection slow(server_.port());
    QVERIFY(slow.send("GET /api/v1/focuser/0/name HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    QElapsedTimer open;
    open.start();
    bool closed = false;
    for (int line = 0; line < 30 && !closed; ++line) {
        slow.send("X-Line-" + QByteArray::number(line) + ": 1\r\n");
        closed = slow.closedByServer(500);
    }
    QVERIFY2(closed, "the trickling request was never cut");
    QVERIFY2(open.elapsed() >= 9000, qPrintable(QStringLiteral("cut after only %1 ms").arg(open.elapsed())));
    QCOMPARE(server_.get(QStringLiteral("name")).status, 200);
}

void TestAlpacaTransport::storedSettingsOutOfRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("member");
    QTest::addColumn<double>("expected"); // the default, from the member
    QTest::newRow("a maximum beyond ten million") << "maxSteps"
                                                  << "99999999999"
                                                  << "maxstep" << 127000.0;
    QTest::newRow("a maximum at the top of int") << "maxSteps"
                                                 << "2147483647"
                                                 << "maxstep" << 127000.0;
    QTest::newRow("a maximum of 0") << "maxSteps"
                                    << "0"
                                    << "maxstep" << 127000.0;
    QTest::newRow("a maximum that is no number") << "maxSteps"
                                                 << "lots"
                                                 << "maxstep" << 127000.0;
    QTest::newRow("a unit of almost nothing") << "micronsPerUnit"
                                              << "1e-300"
                                              << "stepsize" << 0.1;
    QTest::newRow("a unit that is not finite") << "micronsPerUnit"
                                               << "inf"
                                               << "stepsize" << 0.1;
    QTest::newRow("a zero that is not a number") << "zeroReading"
                                                 << "nan"
                                                 << "position" << 50000.0;
    QTest::newRow("a fractional tolerance, others kept") << "toleranceSteps"
                                                         << "1.5"
                                                         << "maxstep" << 90000.0;
}

void TestAlpacaTransport::storedSettingsOutOfRange()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, member);
    QFETCH(double, expected);
    ServerProcess server;
    QVERIFY(QDir().mkpath(QFileInfo(server.settingsPath()).path()));
    QFile ini(server.settingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The simulator starts at reading 5.0: step 50000 from a zero of 0.
    ini.write("[focuser]\nmaxSteps=90000\n" + key.toUtf8() + '=' + value.toUtf8() + '\n');
    ini.close();
    server.keepErrors();
    QVERIFY(server.start());
    QVERIFY(server.connect());
    QCOMPARE(server.get(member).value().toDouble(), expected);
    // Reported once, naming the setting and its value.
    const QString told = QString::fromUtf8(server.errorOutput());
    QCOMPARE(told.count(QStringLiteral("%1=%2").arg(key, value)), 1);
}

void TestAlpacaTransport::aSecondServerCannotTakeThePort()
{
    ServerProcess second({QStringLiteral("--port"), QString::number(server_.port())});
    second.keepErrors();
    QVERIFY(!second.start());
    QVERIFY(second.waitForExit());
    QVERIFY(second.process().exitCode() != 0);
    const QString told = QString::fromUtf8(second.errorOutput());
    QVERIFY2(told.contains(QStringLiteral("port %1 is in use").arg(server_.port())), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("nelvaris-alpaca (process %1)").arg(server_.process().processId())),
             qPrintable(told));
    // The first serves on, every request its own.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(server_.get(QStringLiteral("name")).status, 200);
}

void TestAlpacaTransport::aClientAddressHoldsSoManyConnections()
{
    constexpr int kPerAddress = 1200;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 2 * kPerAddress)
        QSKIP("the open-file limit is too low for this test");
    if (limit.rlim_cur < 2 * kPerAddress) {
        limit.rlim_cur = 2 * kPerAddress;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    }
    const QByteArray ask = get("/api/v1/focuser/0/name");
    std::vector<std::unique_ptr<RawConnection>> hogs;
    for (int i = 0; i < kPerAddress; ++i) {
        hogs.push_back(std::make_unique<RawConnection>(server_.port()));
        QVERIFY(hogs.back()->connected());
    }
    // One more from the same address is served: the address's oldest idle
    // connection gives way to it ...
    RawConnection oneMore(server_.port());
    QVERIFY(oneMore.send(ask));
    QCOMPARE(statusOf(oneMore.receive(3000)), 200);
    QTest::qWait(200);
    int closed = 0;
    for (const auto &hog : hogs)
        closed += hog->closedByServer(1);
    // The oldest: the test's own client's, or the first of these.
    QVERIFY2(closed <= 1, qPrintable(QString::number(closed)));
    QVERIFY(closed == 1 || server_.get(QStringLiteral("name")).status == 200);
    QVERIFY(!hogs.back()->closedByServer(1));
    // ... and another client machine's are left alone.
    RawConnection neighbour(server_.port(), "127.0.0.2");
    QVERIFY(neighbour.send(ask));
    QCOMPARE(statusOf(neighbour.receive()), 200);
}

QTEST_GUILESS_MAIN(TestAlpacaTransport)
#include "test_alpaca_transport.moc"
