// The request guard on its own: which requests it lets through to the
// server and which it refuses, and why; the setup form's token and its
// renewal; which client a connection counts for; and the listening socket,
// which a second server cannot share.
#include "alpaca/ConnectionDeadlines.h"
#include "alpaca/ListenSocket.h"
#include "alpaca/RequestGuard.h"
#include "alpaca/ServerOptions.h"

#include <QHostAddress>
#include <QTest>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Registers HttpRequest as a metatype so a QTest data column can hold whole requests and QFETCH
// can copy each row's request back out.
Q_DECLARE_METATYPE(alpaca::HttpRequest)

using alpaca::HttpRequest;
using alpaca::RequestGuard;

// QTest runs each private slot as a test; a slot whose name ends in _data fills the table of rows,
// and the slot of the same name without that suffix runs once per row.
class TestAlpacaGuard : public QObject {
    Q_OBJECT

private slots:
    void requestsItRefuses_data();
    void requestsItRefuses();
    void originIsThisServersOwn_data();
    void originIsThisServersOwn();
    void theFormTokenIsRandomAndChecked();
    void theFormTokenIsRenewed();
    void aClientIsAnAddressOrASlash64_data();
    void aClientIsAnAddressOrASlash64();
    void aPortInUseIsNotShared();
    void namesGivenWithHostName_data();
    void namesGivenWithHostName();
};

namespace {
// Every built request goes to the focuser's move path, so rows differ only in method, headers and
// body; the empty default body is how rows say "no body".
HttpRequest request(const std::string &method, std::vector<std::pair<std::string, std::string>> headers,
                    const std::string &body = {})
{
    HttpRequest made;
    made.method = method;
    made.path = "/api/v1/focuser/0/move";
    made.headers = std::move(headers);
    made.body = body;
    return made;
}
} // namespace

void TestAlpacaGuard::requestsItRefuses_data()
{
    QTest::addColumn<HttpRequest>("request");
    QTest::addColumn<int>("status"); // 0: let through
    const std::pair<std::string, std::string> host{"Host", "127.0.0.1:11111"};
    const std::pair<std::string, std::string> form{"Content-Type", "application/x-www-form-urlencoded"};
    QTest::newRow("a GET with our Host") << request("GET", {host}) << 0;
    QTest::newRow("a GET naming another host") << request("GET", {{"Host", "other.example"}}) << 403;
    QTest::newRow("a GET naming no host") << request("GET", {}) << 403;
    // A bracketed address followed by something other than a port is refused, so the guard must
    // check what follows the closing bracket and not only the address inside it.
    QTest::newRow("a host with junk after the brackets") << request("GET", {{"Host", "[::1]x"}}) << 403;
    QTest::newRow("a PUT with a form") << request("PUT", {host, form}, "Position=1") << 0;
    // The header name is found in lower case, and the form type is matched without regard to case,
    // ignoring parameters after the ';'.
    QTest::newRow("a form's type in other case, with a charset")
        << request("PUT", {host, {"content-type", "Application/X-WWW-Form-Urlencoded; charset=utf-8"}}, "a=1") << 0;
    // An empty PUT needs no Content-Type, but the next row shows that a body without one gets 415;
    // among the rows, only the URL-encoded form type is let through.
    QTest::newRow("a PUT with no body and no type") << request("PUT", {host}) << 0;
    QTest::newRow("a PUT with a body of no type") << request("PUT", {host}, "Position=1") << 415;
    QTest::newRow("a PUT as JSON") << request("PUT", {host, {"Content-Type", "application/json"}}, "{}") << 415;
    QTest::newRow("a POST as text") << request("POST", {host, {"Content-Type", "text/plain"}}, "a=1") << 415;
    QTest::newRow("a POST as multipart") << request("POST", {host, {"Content-Type", "multipart/form-data; boundary=x"}},
                                                    "--x--")
                                         << 415;
    // Origin is weighed only for PUT here: our own page passes, another site or the opaque "null"
    // origin gets 403, while a GET with a foreign Origin still passes.
    QTest::newRow("a PUT from our own page")
        << request("PUT", {host, form, {"Origin", "http://127.0.0.1:11111"}}, "a=1") << 0;
    QTest::newRow("a PUT from another site's page")
        << request("PUT", {host, form, {"Origin", "http://other.example"}}, "a=1") << 403;
    QTest::newRow("a PUT from a sandboxed page") << request("PUT", {host, form, {"Origin", "null"}}, "a=1") << 403;
    QTest::newRow("a GET from another site's page: nothing changes")
        << request("GET", {host, {"Origin", "http://other.example"}}) << 0;
    // Two Host headers get 400 even when both are ours. The next row's lower-case "host" still
    // counts as a second one, and the duplicate is answered 400 rather than the 403 a foreign Host
    // alone gets.
    QTest::newRow("two Hosts, both ours") << request("GET", {host, host}) << 400;
    QTest::newRow("two Hosts, another's second")
        << request("PUT", {host, form, {"host", "other.example"}}, "a=1") << 400;
}

void TestAlpacaGuard::requestsItRefuses()
{
    QFETCH(HttpRequest, request);
    QFETCH(int, status);
    // Built with no extra host names.
    const RequestGuard guard;
    const std::optional<alpaca::HttpResponse> refusal = guard.refusal(request);
    // A missing refusal maps to 0 to match the column, and every refusal must carry a body that
    // says why.
    QCOMPARE(refusal ? refusal->status : 0, status);
    if (refusal)
        QVERIFY(!refusal->body.empty());
}

// An origin counts only with the same scheme, host and port. The host is compared without regard
// to case, and the "a longer name" row shows that the whole host must match, not just a prefix.
void TestAlpacaGuard::originIsThisServersOwn_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("ours");
    QTest::newRow("the same host and port")
        << QByteArray("http://localhost:11111") << QByteArray("localhost:11111") << true;
    QTest::newRow("case does not matter")
        << QByteArray("http://LocalHost:11111") << QByteArray("localhost:11111") << true;
    QTest::newRow("another port") << QByteArray("http://localhost:8080") << QByteArray("localhost:11111") << false;
    QTest::newRow("https is another origin")
        << QByteArray("https://localhost:11111") << QByteArray("localhost:11111") << false;
    QTest::newRow("another host") << QByteArray("http://127.0.0.1:11111") << QByteArray("localhost:11111") << false;
    QTest::newRow("a longer name") << QByteArray("http://localhost:11111.example") << QByteArray("localhost:11111")
                                   << false;
}

void TestAlpacaGuard::originIsThisServersOwn()
{
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, host);
    QFETCH(bool, ours);
    // originMatches is static, so it is checked here with no guard built.
    QCOMPARE(RequestGuard::originMatches(origin.toStdString(), host.toStdString()), ours);
}

// The token must be 32 characters long and differ between two guards. It matches only in full: an
// empty string or the first 31 characters fail.
void TestAlpacaGuard::theFormTokenIsRandomAndChecked()
{
    const RequestGuard one;
    const RequestGuard another;
    QCOMPARE(one.formToken().size(), 32);
    QVERIFY(one.formToken() != another.formToken());
    QVERIFY(one.formTokenMatches(one.formToken()));
    QVERIFY(!one.formTokenMatches(another.formToken()));
    QVERIFY(!one.formTokenMatches(QString()));
    QVERIFY(!one.formTokenMatches(one.formToken().left(31)));
}

// Renewed once it has lived its time; a page with the one before still
// works, one older is refused.
void TestAlpacaGuard::theFormTokenIsRenewed()
{
    constexpr std::chrono::milliseconds kLifetime{100};
    // The guard is built with no host names and a 100 ms token lifetime. Each wait runs 20 ms past
    // the lifetime so that timer granularity cannot leave the token unrenewed, and the test asks
    // for formToken after each wait before checking which tokens match.
    const RequestGuard guard({}, kLifetime);
    const QString first = guard.formToken();
    QCOMPARE(guard.formToken(), first);
    QTest::qWait(int(kLifetime.count()) + 20);
    const QString second = guard.formToken();
    QVERIFY(second != first);
    QVERIFY(guard.formTokenMatches(second));
    QVERIFY(guard.formTokenMatches(first));
    QTest::qWait(int(kLifetime.count()) + 20);
    QVERIFY(guard.formToken() != second);
    QVERIFY(guard.formTokenMatches(second));
    QVERIFY(!guard.formTokenMatches(first));
}

// Rows: "2001:db8:1:2::1" and "2001:db8:1:2:ffff:1:2:3" share their first 64 bits, so they are one
// client. Changing the fourth group to 3 makes another /64. An IPv4-mapped IPv6 address must equal
// the plain IPv4 one.
void TestAlpacaGuard::aClientIsAnAddressOrASlash64_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("one IPv4 address") << "127.0.0.2"
                                      << "127.0.0.2" << true;
    QTest::newRow("two IPv4 addresses") << "127.0.0.2"
                                        << "127.0.0.3" << false;
    QTest::newRow("two addresses of one /64") << "2001:db8:1:2::1"
                                              << "2001:db8:1:2:ffff:1:2:3" << true;
    QTest::newRow("two /64s") << "2001:db8:1:2::1"
                              << "2001:db8:1:3::1" << false;
    QTest::newRow("an IPv4 address on an IPv6 socket") << "::ffff:192.0.2.7"
                                                       << "192.0.2.7" << true;
}

// The connection caps count a client by its IPv4 address or its IPv6 /64:
// one machine holds a whole /64.
void TestAlpacaGuard::aClientIsAnAddressOrASlash64()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, same);
    const auto client = [](const QString &text) {
        const QHostAddress address(text);
        sockaddr_storage storage{};
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            v6->sin6_family = AF_INET6;
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        } else {
            auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        }
        return alpaca::ConnectionDeadlines::clientOf(reinterpret_cast<const sockaddr *>(&storage));
    };
    // Every row's key must be non-empty, so that two empty keys cannot compare equal by accident.
    QVERIFY(!client(one).empty());
    QCOMPARE(client(one) == client(other), same);
}

// Port 0 lets the system pick a free port, which is reported in port. A second listen on that port
// must fail with an error naming both the port and this process's id.
void TestAlpacaGuard::aPortInUseIsNotShared()
{
    QString error;
    const std::optional<alpaca::ListenSocket> first = alpaca::listenOn(QStringLiteral("127.0.0.1"), 0, error);
    QVERIFY2(first, qPrintable(error));
    QVERIFY(first->port > 0);
    const std::optional<alpaca::ListenSocket> second =
        alpaca::listenOn(QStringLiteral("127.0.0.1"), first->port, error);
    QVERIFY(!second);
    // The port, and who holds it: this very test.
    QVERIFY2(error.contains(QString::number(first->port)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("process %1").arg(::getpid())), qPrintable(error));
    ::close(first->fd);
}

// Only a bare name is taken: a port, a slash, a space or an empty name is rejected.
void TestAlpacaGuard::namesGivenWithHostName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a name") << QStringList{QStringLiteral("scope.example")} << true;
    QTest::newRow("two names") << QStringList{QStringLiteral("scope"), QStringLiteral("dome-2.lan")} << true;
    QTest::newRow("a name with a port") << QStringList{QStringLiteral("scope:80")} << false;
    QTest::newRow("a name with a slash") << QStringList{QStringLiteral("scope/x")} << false;
    QTest::newRow("a name with a space") << QStringList{QStringLiteral("my scope")} << false;
    QTest::newRow("an empty name") << QStringList{QString()} << false;
}

void TestAlpacaGuard::namesGivenWithHostName()
{
    QFETCH(QStringList, names);
    QFETCH(bool, taken);
    // The first argument stands as the program name, as argv[0] would.
    QStringList arguments{QStringLiteral("nelvaris-alpaca")};
    for (const QString &name : names)
        arguments << QStringLiteral("--host-name") << name;
    int exitCode = -1;
    // On a rejected name, parseOptions returns nothing and sets exitCode to 2. The -1 start makes
    // sure an untouched exitCode fails the comparison.
    const std::optional<alpaca::ServerOptions> options = alpaca::parseOptions(arguments, exitCode);
    QCOMPARE(options.has_value(), taken);
    if (!taken) {
        QCOMPARE(exitCode, 2);
        return;
    }
    QCOMPARE(options->hostNames, names);
    // And the guard takes them, in any case.
    const RequestGuard guard(options->hostNames);
    for (const QString &name : names)
        QVERIFY(guard.hostIsOurs(name.toUpper().toStdString() + ":11111"));
}

QTEST_GUILESS_MAIN(TestAlpacaGuard)
#include "test_alpaca_guard.moc"
