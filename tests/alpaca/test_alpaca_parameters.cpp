// Reading a request's parameters: a query's names in any case, a body's as
// written, values strictly.
#include "alpaca/AlpacaAnswer.h"
#include "alpaca/Parameters.h"

#include <QTest>

using alpaca::BadRequest;
using alpaca::Parameters;

// These metatypes let NameCase and optional<QString> be data columns. A "missing" row compares the
// lookup's result with an empty optional.
Q_DECLARE_METATYPE(Parameters::NameCase)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAlpacaParameters : public QObject {
    Q_OBJECT

private slots:
    void formsDecode_data();
    void formsDecode();
    void wholeNumbers_data();
    void wholeNumbers();
    void transactionNumbers_data();
    void transactionNumbers();
};

// Any matches names without regard to case (a query), while Exact matches them only as written (a
// body). "%26" decoding to '&' inside the value shows the form is split on '&' before escapes are
// decoded. With "x=1&X=2", Any yields the first match and Exact yields the one spelled alike.
void TestAlpacaParameters::formsDecode_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<Parameters::NameCase>("names");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("value");
    const auto any = Parameters::NameCase::Any;
    const auto exact = Parameters::NameCase::Exact;
    const std::optional<QString> missing;
    QTest::newRow("plain") << QByteArray("Position=12") << exact << "Position" << std::optional<QString>("12");
    QTest::newRow("a query's name in any case")
        << QByteArray("pOSITION=12") << any << "position" << std::optional<QString>("12");
    QTest::newRow("a body's name only as written") << QByteArray("pOSITION=12") << exact << "Position" << missing;
    QTest::newRow("a body's name in lower case")
        << QByteArray("clienttransactionid=3") << exact << "ClientTransactionID" << missing;
    QTest::newRow("plus is a space") << QByteArray("Command=a+b") << exact << "Command"
                                     << std::optional<QString>("a b");
    QTest::newRow("percent escapes") << QByteArray("Command=a%2Bb%26c") << exact << "Command"
                                     << std::optional<QString>("a+b&c");
    QTest::newRow("the first of two") << QByteArray("x=1&X=2") << any << "x" << std::optional<QString>("1");
    QTest::newRow("the one written so of two") << QByteArray("x=1&X=2") << exact << "X" << std::optional<QString>("2");
    QTest::newRow("among others") << QByteArray("ClientID=1&Connected=True&ClientTransactionID=2") << exact
                                  << "Connected" << std::optional<QString>("True");
}

void TestAlpacaParameters::formsDecode()
{
    QFETCH(QByteArray, form);
    QFETCH(Parameters::NameCase, names);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, value);
    QCOMPARE(Parameters::fromForm(form, names).find(name), value);
}

// Only an optional sign followed by digits is taken, up to 2147483647 (the int32 maximum); one
// more is refused. Spaces, hex, exponents and fractions are refused too.
void TestAlpacaParameters::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("number");
    QTest::newRow("positive") << "127000" << true << 127000;
    QTest::newRow("negative") << "-5" << true << -5;
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("beyond int32") << "2147483648" << false << 0;
    QTest::newRow("fraction") << "1.0" << false << 0;
    QTest::newRow("spaces") << " 1" << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
}

void TestAlpacaParameters::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, number);
    // Parameters here are built straight from a name/value list. Each row passes only if valid
    // agrees with whether requiredInt returned or threw, and a thrown BadRequest must name the
    // parameter.
    const Parameters parameters({{QStringLiteral("Position"), text}});
    try {
        const int read = parameters.requiredInt(QStringLiteral("Position"));
        QVERIFY2(valid, qPrintable(QStringLiteral("%1 was taken as %2").arg(text).arg(read)));
        QCOMPARE(read, number);
    } catch (const BadRequest &bad) {
        QVERIFY2(!valid, qPrintable(bad.text));
        QVERIFY(bad.text.contains(QStringLiteral("Position")));
    }
}

// The range taken is 0 to 4294967295, the unsigned 32-bit maximum; negatives, words and 4294967296
// are refused.
void TestAlpacaParameters::transactionNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("number");
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("largest") << "4294967295" << true << 4294967295.0;
    QTest::newRow("beyond 32 bits") << "4294967296" << false << 0.0;
    QTest::newRow("negative") << "-1" << false << 0.0;
    QTest::newRow("a word") << "abc" << false << 0.0;
}

void TestAlpacaParameters::transactionNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, number);
    // The name is stored in lower case but looked up as ClientTransactionID, and the valid rows
    // expect it to be found. The result is compared as a double so that 4294967295 keeps its
    // value.
    const Parameters parameters({{QStringLiteral("clienttransactionid"), text}});
    try {
        QCOMPARE(double(parameters.optionalUnsigned(QStringLiteral("ClientTransactionID"))), number);
        QVERIFY(valid);
    } catch (const BadRequest &) {
        QVERIFY(!valid);
    }
    // An absent transaction number reads as 0 rather than throwing.
    QCOMPARE(Parameters().optionalUnsigned(QStringLiteral("ClientTransactionID")), 0u);
}

QTEST_GUILESS_MAIN(TestAlpacaParameters)
#include "test_alpaca_parameters.moc"
