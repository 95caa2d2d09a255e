// Discovery as Alpaca clients use it: a broadcast on the loopback adapter
// is answered, only the exact question is, a second Alpaca server can share
// the port, and a port another program holds leaves the server serving.
// Which datagrams a server answers, by where they were sent and where its
// HTTP side is bound, is checked as a table without a network (the tests
// use loopback addresses only).
#include "ServerProcess.h"

#include "alpaca/Discovery.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTest>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

// One default server, started in initTestCase, serves the whole case; tests that need other
// arguments start a ServerProcess of their own, which stops when it leaves scope.
class TestAlpacaDiscovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aBroadcastOnTheLoopbackAdapterIsAnswered();
    void onlyTheExactQuestionIsAnswered_data();
    void onlyTheExactQuestionIsAnswered();
    void anotherServerSharesThePort();
    void aHeldPortLeavesTheServerServing();
    void ipv6WhereTheServerIsOnIpv6();
    void answeredWhereTheServerCanBeReached_data();
    void answeredWhereTheServerCanBeReached();

private:
    ServerProcess server_;
};

namespace {
// Sends `question` to the address and port from a socket of the same
// family; the answers within half a second.
QList<QByteArray> ask(const QHostAddress &to, int port, const QByteArray &question)
{
    // Bound to the wildcard address of the destination's family on a port the system picks, so
    // that answers come back to this socket.
    QUdpSocket socket;
    const QHostAddress any = to.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                            : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket.bind(any, 0))
        return {};
    socket.writeDatagram(question, to, quint16(port));
    QList<QByteArray> answers;
    // The 500 ms wait starts again after each batch of datagrams, so answers are collected until
    // half a second passes with none; no answer gives an empty list.
    while (socket.waitForReadyRead(500)) {
        while (socket.hasPendingDatagrams())
            answers.append(socket.receiveDatagram().data());
    }
    return answers;
}

// A UDP socket on the wildcard address and this port, opened with these
// options; its descriptor, or -1 when it could not bind.
int boundSocket(int port, bool shared)
{
    // With `shared`, SO_REUSEADDR and SO_REUSEPORT are set before bind, which lets this socket
    // join a port the server already holds; without them, binding a taken port fails.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (shared) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(quint16(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads back the port the system gave a socket that was bound to port 0.
int portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// The index of the first interface flagged as loopback, or 1 when none is.
int loopbackInterface()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return interface.index();
    }
    return 1;
}
} // namespace

void TestAlpacaDiscovery::initTestCase()
{
    // The default: HTTP on 127.0.0.1 only.
    QVERIFY(server_.start());
    // Every test below asks at this port, so it must be a real one and not 0.
    QVERIFY(server_.discoveryPort() > 0);
}

void TestAlpacaDiscovery::aBroadcastOnTheLoopbackAdapterIsAnswered()
{
    const QList<QByteArray> answers =
        ask(QHostAddress(QStringLiteral("127.255.255.255")), server_.discoveryPort(), "alpacadiscovery1");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(answers.first()).object().value(QStringLiteral("AlpacaPort")).toInt(),
             server_.port());
}

void TestAlpacaDiscovery::onlyTheExactQuestionIsAnswered_data()
{
    QTest::addColumn<QByteArray>("question");
    QTest::addColumn<bool>("answered");
    QTest::newRow("the question") << QByteArray("alpacadiscovery1") << true;
    // A trailing newline, extra bytes, a shortened question and capitals must all go unanswered,
    // so only an exact byte match is accepted.
    QTest::newRow("the question and a line end") << QByteArray("alpacadiscovery1\n") << false;
    QTest::newRow("the question and 60000 bytes") << QByteArray("alpacadiscovery1") + QByteArray(60000, 'x') << false;
    QTest::newRow("the question cut short") << QByteArray("alpacadiscovery") << false;
    QTest::newRow("the question in capitals") << QByteArray("ALPACADISCOVERY1") << false;
}

void TestAlpacaDiscovery::onlyTheExactQuestionIsAnswered()
{
    QFETCH(QByteArray, question);
    QFETCH(bool, answered);
    const QList<QByteArray> answers = ask(QHostAddress::LocalHost, server_.discoveryPort(), question);
    QCOMPARE(answers.size(), answered ? 1 : 0);
    // The answer is compared as exact text, so it may carry no fields or spaces beyond the port.
    if (answered) // no larger than it needs to be
        QCOMPARE(answers.first(), QStringLiteral("{\"AlpacaPort\":%1}").arg(server_.port()).toLatin1());
}

void TestAlpacaDiscovery::anotherServerSharesThePort()
{
    // Opened as the Alpaca API asks every server to open it.
    const int other = boundSocket(server_.discoveryPort(), true);
    // Succeeds only if the server's own socket was opened with the same sharing options.
    QVERIFY2(other >= 0, "a second socket with SO_REUSEADDR and SO_REUSEPORT could not bind");
    ::close(other);
    // The second socket is already closed, so the one answer counted comes from the server.
    QCOMPARE(ask(QHostAddress::LocalHost, server_.discoveryPort(), "alpacadiscovery1").size(), 1);
}

void TestAlpacaDiscovery::aHeldPortLeavesTheServerServing()
{
    // Port 0 lets the system pick a free port; the socket holds it without sharing options, so the
    // server's bind on that port fails.
    const int holder = boundSocket(0, false);
    QVERIFY(holder >= 0);
    const int held = portOf(holder);
    ServerProcess server({QStringLiteral("--discovery-port"), QString::number(held)});
    QVERIFY2(server.start(), "the server did not start beside a held discovery port");
    // The server reports discovery port 0 yet must still answer HTTP and keep running.
    QCOMPARE(server.discoveryPort(), 0);
    QCOMPARE(server.request("GET", QStringLiteral("/management/apiversions")).errorNumber(), 0);
    QCOMPARE(server.process().state(), QProcess::Running);
    ::close(holder);
}

void TestAlpacaDiscovery::ipv6WhereTheServerIsOnIpv6()
{
    QUdpSocket probe;
    // Binding a probe to ::1 shows whether IPv6 loopback exists; without it the test is skipped.
    if (!probe.bind(QHostAddress::LocalHostIPv6, 0))
        QSKIP("this machine has no IPv6 loopback address");
    probe.close();
    ServerProcess server({QStringLiteral("--bind"), QStringLiteral("::1")});
    QVERIFY(server.start());
    QVERIFY(server.discoveryPort() > 0);
    const QList<QByteArray> answers = ask(QHostAddress::LocalHostIPv6, server.discoveryPort(), "alpacadiscovery1");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(answers.first()).object().value(QStringLiteral("AlpacaPort")).toInt(),
             server.port());
}

void TestAlpacaDiscovery::answeredWhereTheServerCanBeReached_data()
{
    QTest::addColumn<QString>("http");
    QTest::addColumn<int>("httpInterface");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("arrivedOn");
    QTest::addColumn<bool>("answered");
    // The rows hand only addresses and interface indexes to discoveryReachable, so lan and lan + 1
    // need only differ from lo and from each other.
    const int lo = loopbackInterface();
    const int lan = lo + 1; // another interface, by number alone
    QTest::newRow("loopback server: to 127.0.0.1") << "127.0.0.1" << lo << "127.0.0.1" << lo << true;
    QTest::newRow("loopback server: the loopback broadcast") << "127.0.0.1" << lo << "127.255.255.255" << lo << true;
    QTest::newRow("loopback server: a network broadcast") << "127.0.0.1" << lo << "192.168.1.255" << lan << false;
    QTest::newRow("loopback server: the general broadcast") << "127.0.0.1" << lo << "255.255.255.255" << lan << false;
    QTest::newRow("loopback server: its own network address") << "127.0.0.1" << lo << "192.168.1.5" << lo << false;
    QTest::newRow("loopback server on IPv6: ::1") << "::1" << lo << "::1" << lo << true;
    QTest::newRow("loopback server on IPv6: the group on lo") << "::1" << lo << "ff12::a1:9aca" << lo << true;
    QTest::newRow("loopback server on IPv6: the group elsewhere") << "::1" << lo << "ff12::a1:9aca" << lan << false;
    // A server on one address answers its own network's broadcast on its own interface and refuses
    // another network or loopback.
    QTest::newRow("one address: its network's broadcast") << "192.168.1.5" << lan << "192.168.1.255" << lan << true;
    QTest::newRow("one address: another network") << "192.168.1.5" << lan << "10.0.0.255" << lan + 1 << false;
    QTest::newRow("one address: loopback") << "192.168.1.5" << lan << "127.0.0.1" << lo << false;
    // Wildcard rows pass interface 0 for the HTTP side and are answered from any interface.
    QTest::newRow("wildcard: any network") << "0.0.0.0" << 0 << "10.0.0.255" << lan + 1 << true;
    QTest::newRow("wildcard: loopback") << "0.0.0.0" << 0 << "127.0.0.1" << lo << true;
    QTest::newRow("IPv6 wildcard: the group") << "::" << 0 << "ff12::a1:9aca" << lan << true;
}

void TestAlpacaDiscovery::answeredWhereTheServerCanBeReached()
{
    QFETCH(QString, http);
    QFETCH(int, httpInterface);
    QFETCH(QString, destination);
    QFETCH(int, arrivedOn);
    QFETCH(bool, answered);
    // The function is called directly on the row's values, with no socket opened.
    QCOMPARE(alpaca::discoveryReachable(QHostAddress(http), httpInterface, QHostAddress(destination), arrivedOn),
             answered);
}

QTEST_GUILESS_MAIN(TestAlpacaDiscovery)
#include "test_alpaca_discovery.moc"
