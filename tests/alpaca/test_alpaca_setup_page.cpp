// The setup page as a user sees it: what is true of the server (simulation
// on when it simulates), the connection, the position with the micrometer's
// own reading and whether the focuser moves, kept up to date while the page
// is open; the micrometer's unit in plain words; and a refused value named
// with its field, the form keeping what was typed. And the first thing a
// user of the server alone tries: --simulate without the window's package.
#include "RawHttp.h"
#include "ServerProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cmath>

class TestAlpacaSetupPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void thePageShowsWhatIsTrue();
    void thePageFollowsTheFocuser();
    void theMicrometerTextIsOfTheSameReading();
    void theNightScheme();
    void thePageIsNeitherFramedNorCached_data();
    void thePageIsNeitherFramedNorCached();
    void theUnitInPlainWords();
    void aRefusedValueIsNamedAndKept_data();
    void aRefusedValueIsNamedAndKept();
    void simulatingWithoutTheSimulatedFocuserSaysWhereItComesFrom();

private:
    // Posts the form with the fields the page itself carries hidden.
    Reply post(const QString &form);

    ServerProcess server_;
};

namespace {
const QString kPage = QStringLiteral("/setup/v1/focuser/0/setup");

// The text of the element with this id, tags and all.
QString element(const QByteArray &body, const QString &id)
{
    const QRegularExpression span(QStringLiteral("id=\"%1\">([^<]*)<").arg(id));
    return span.match(QString::fromUtf8(body)).captured(1);
}
} // namespace

void TestAlpacaSetupPage::initTestCase()
{
    QVERIFY(server_.start());
}

Reply TestAlpacaSetupPage::post(const QString &form)
{
    const QByteArray page = server_.request("GET", kPage).body;
    static const QRegularExpression hidden(
        QStringLiteral("<input type=\"hidden\" name=\"([^\"]*)\" value=\"([^\"]*)\">"));
    QUrlQuery fields;
    for (const QRegularExpressionMatch &m : hidden.globalMatch(QString::fromUtf8(page)))
        fields.addQueryItem(m.captured(1), m.captured(2));
    const QString carried = fields.toString(QUrl::FullyEncoded);
    return server_.request("POST", kPage, carried.isEmpty() ? form : carried + u'&' + form);
}

void TestAlpacaSetupPage::thePageShowsWhatIsTrue()
{
    const QByteArray before = server_.request("GET", kPage).body;
    // Started with --simulate: the box is ticked, and cannot be unticked here.
    QVERIFY(before.contains("name=\"simulate\" checked disabled"));
    QVERIFY(element(before, QStringLiteral("connection")).startsWith(QStringLiteral("not connected")));

    QVERIFY(server_.connect());
    const std::optional<int> position = server_.position();
    QVERIFY(position);
    const QByteArray after = server_.request("GET", kPage).body;
    QCOMPARE(element(after, QStringLiteral("connection")), QStringLiteral("connected"));
    QCOMPARE(element(after, QStringLiteral("position")), QStringLiteral("%1 steps").arg(*position));
    // The simulated focuser starts at 5.0000, and its text is shown as sent.
    QVERIFY2(element(after, QStringLiteral("reading")).startsWith(QStringLiteral("5.0000")),
             qPrintable(element(after, QStringLiteral("reading"))));
    QCOMPARE(element(after, QStringLiteral("moving")), QStringLiteral("no"));
}

void TestAlpacaSetupPage::thePageFollowsTheFocuser()
{
    QVERIFY(server_.connect());
    const int from = server_.position().value_or(0);
    // No model yet: the move calibrates first, and the motor runs.
    QCOMPARE(server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(from + 2000)).errorNumber(), 0);
    QVERIFY(server_.waitForMotorOn());
    const QByteArray moving = server_.request("GET", kPage).body;
    QCOMPARE(element(moving, QStringLiteral("moving")), QStringLiteral("yes"));
    // The open page asks its own address again for the focuser's account.
    QVERIFY(moving.contains("fetch(location.pathname"));
    QVERIFY(moving.contains("getElementById('status')"));
    QVERIFY(server_.waitUntilStill(30000));
    const QByteArray still = server_.request("GET", kPage).body;
    QCOMPARE(element(still, QStringLiteral("moving")), QStringLiteral("no"));
    QCOMPARE(element(still, QStringLiteral("position")), QStringLiteral("%1 steps").arg(*server_.position()));
}

// Right after a move, the first look shows the reading of where the move
// ended and that reading's own text, not the text of before the move.
void TestAlpacaSetupPage::theMicrometerTextIsOfTheSameReading()
{
    QVERIFY(server_.connect());
    for (const int steps : {1500, -2500}) {
        const std::optional<int> at = server_.moveTo(server_.position().value_or(0) + steps);
        QVERIFY(at);
        const QString reading = element(server_.request("GET", kPage).body, QStringLiteral("reading"));
        static const QRegularExpression parts(QStringLiteral("^(-?[0-9.]+) \\(its text: &quot;\\s*([-+0-9.]+)"));
        const QRegularExpressionMatch m = parts.match(reading);
        QVERIFY2(m.hasMatch(), qPrintable(reading));
        QVERIFY2(std::abs(m.captured(1).toDouble() - m.captured(2).toDouble()) < 0.00015, qPrintable(reading));
    }
}

// A night scheme, red on black, chosen on the page and remembered by the
// browser; set before the page is drawn.
void TestAlpacaSetupPage::theNightScheme()
{
    const QString body = QString::fromUtf8(server_.request("GET", kPage).body);
    QVERIFY(body.contains(QStringLiteral("id=\"scheme\"")));
    QVERIFY(body.contains(QStringLiteral("localStorage.getItem('nelvaris-scheme')")));
    QVERIFY(body.indexOf(QStringLiteral("localStorage.getItem")) < body.indexOf(QStringLiteral("<body>")));
    // Every colour of the night rules is a red, or black.
    static const QRegularExpression nightRule(QStringLiteral("html\\[data-scheme=night\\][^{]*\\{([^}]*)\\}"));
    static const QRegularExpression colour(QStringLiteral("#([0-9a-fA-F])([0-9a-fA-F])([0-9a-fA-F])\\b"));
    int colours = 0;
    bool blackGround = false;
    for (const QRegularExpressionMatch &rule : nightRule.globalMatch(body)) {
        blackGround |= rule.captured(1).contains(QStringLiteral("background:#000"));
        for (const QRegularExpressionMatch &c : colour.globalMatch(rule.captured(1))) {
            ++colours;
            QVERIFY2(c.captured(2) == QLatin1String("0") && c.captured(3) == QLatin1String("0"),
                     qPrintable(c.captured(0)));
        }
    }
    QVERIFY(colours >= 4);
    QVERIFY(blackGround);
}

void TestAlpacaSetupPage::thePageIsNeitherFramedNorCached_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("the form, with its token") << kPage.toLatin1();
    QTest::newRow("the list of devices") << QByteArray("/setup");
}

void TestAlpacaSetupPage::thePageIsNeitherFramedNorCached()
{
    QFETCH(QByteArray, path);
    const QByteArray reply =
        exchange(server_.port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(statusOf(reply), 200);
    const QByteArray headers = reply.left(reply.indexOf("\r\n\r\n")).toLower();
    QVERIFY2(headers.contains("\r\nx-frame-options: deny"), headers.constData());
    QVERIFY2(headers.contains("\r\ncontent-security-policy: frame-ancestors 'none'"), headers.constData());
    QVERIFY2(headers.contains("\r\ncache-control: no-store"), headers.constData());
}

void TestAlpacaSetupPage::theUnitInPlainWords()
{
    const QByteArray body = server_.request("GET", kPage).body;
    QVERIFY(body.contains(">millimetres"));
    QVERIFY(body.contains(">inches"));
    QVERIFY(body.contains("value=\"1000\" selected"));
    QVERIFY(!body.contains("unit, microns"));
    QCOMPARE(
        post(QStringLiteral("maxsteps=127000&zeroreading=0&approach=below&tolerance=1&micronsperunit=25400")).status,
        200);
    QVERIFY(server_.connect());
    QCOMPARE(server_.get(QStringLiteral("stepsize")).value().toDouble(), 2.54);
    QVERIFY(server_.request("GET", kPage).body.contains("value=\"25400\" selected"));
    QCOMPARE(
        post(QStringLiteral("maxsteps=127000&zeroreading=0&approach=below&tolerance=1&micronsperunit=1000")).status,
        200);
}

void TestAlpacaSetupPage::aRefusedValueIsNamedAndKept_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("a maximum that is no number") << "maxsteps"
                                                 << "lots";
    QTest::newRow("a maximum beyond 10000000") << "maxsteps"
                                               << "99999999999";
    QTest::newRow("a zero far off the scale") << "zeroreading"
                                              << "1e300";
    QTest::newRow("a fractional tolerance") << "tolerance"
                                            << "1.5";
    QTest::newRow("a tolerance of 0") << "tolerance"
                                      << "0";
    QTest::newRow("a unit of 1e-300 microns") << "micronsperunit"
                                              << "1e-300";
    QTest::newRow("an approach sideways") << "approach"
                                          << "side";
}

void TestAlpacaSetupPage::aRefusedValueIsNamedAndKept()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QUrlQuery form(QStringLiteral("maxsteps=54321&zeroreading=0.1234&approach=above&tolerance=3&micronsperunit=1000"));
    form.removeQueryItem(field);
    form.addQueryItem(field, typed);
    const Reply refused = post(form.toString(QUrl::FullyEncoded));
    QCOMPARE(refused.status, 400);
    // The fault stands next to its field.
    QVERIFY2(refused.body.contains(QStringLiteral("id=\"%1-fault\"").arg(field).toUtf8()), refused.body.constData());
    // Every number field shows what was typed, the refused one too.
    for (const auto &[name, value] : form.queryItems()) {
        if (name == QLatin1String("approach") || name == QLatin1String("micronsperunit"))
            continue;
        QVERIFY2(refused.body.contains(QStringLiteral("name=\"%1\" value=\"%2\"").arg(name, value).toUtf8()),
                 qPrintable(name));
    }
    // Nothing was kept.
    QVERIFY(server_.connect());
    QCOMPARE(server_.get(QStringLiteral("maxstep")).value().toInt(), 127000);
}

void TestAlpacaSetupPage::simulatingWithoutTheSimulatedFocuserSaysWhereItComesFrom()
{
    // The server alone, as its package installs it: no simulated focuser
    // beside it.
    QTemporaryDir alone;
    const QString installed = qEnvironmentVariable("NELVARIS_ALPACA_SERVER");
    const QString copy = alone.filePath(QStringLiteral("nelvaris-alpaca"));
    QVERIFY(QFile::copy(installed, copy));
    qputenv("NELVARIS_ALPACA_SERVER", copy.toLocal8Bit());
    ServerProcess server;
    const bool started = server.start();
    qputenv("NELVARIS_ALPACA_SERVER", installed.toLocal8Bit());
    QVERIFY(started);
    const Reply refused = server.put(QStringLiteral("connected"), QStringLiteral("Connected=True"));
    QCOMPARE(refused.errorNumber(), 0x500);
    const QString message = refused.json.value(QStringLiteral("ErrorMessage")).toString();
    QVERIFY2(message.contains(QStringLiteral("comes with the package nelvaris")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("switch simulation on")), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestAlpacaSetupPage)
#include "test_alpaca_setup_page.moc"
