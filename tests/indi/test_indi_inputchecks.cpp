// The driver's checks of a client's numbers and its filter for the
// micrometer's text, without a driver process.
#include "indi/InputChecks.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {
// A NaN row; no value compares equal to it, which a range check alone would let through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

class TestIndiInputChecks : public QObject {
    Q_OBJECT

private slots:
    void numbersOutsideTheirRangeOrNotFiniteAreRefused_data();
    void numbersOutsideTheirRangeOrNotFiniteAreRefused();
    void theMicrometersTextBecomesPrintable_data();
    void theMicrometersTextBecomesPrintable();
};

// Each value with the refusal text expected for member T, whose range the test sets to 1..60000;
// an empty text means the value was taken.
void TestIndiInputChecks::numbersOutsideTheirRangeOrNotFiniteAreRefused_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("why"); // empty: taken
    QTest::addRow("inside") << 500.0 << QString();
    QTest::addRow("at the minimum") << 1.0 << QString();
    QTest::addRow("at the maximum") << 60000.0 << QString();
    QTest::addRow("below") << 0.0 << QStringLiteral("T 0 lies outside 1..60000");
    QTest::addRow("above") << 70000.0 << QStringLiteral("T 70000 lies outside 1..60000");
    QTest::addRow("NaN") << kNaN << QStringLiteral("T is not a number");
    QTest::addRow("infinite") << HUGE_VAL << QStringLiteral("T is not a number");
    QTest::addRow("minus infinite") << -HUGE_VAL << QStringLiteral("T is not a number");
}

void TestIndiInputChecks::numbersOutsideTheirRangeOrNotFiniteAreRefused()
{
    QFETCH(double, value);
    QFETCH(QString, why);
    // One member T: format "%.0f", minimum 1, maximum 60000, step 1, value 1000.
    INDI::PropertyNumber property{1};
    property[0].fill("T", "Timer", "%.0f", 1, 60000, 1, 1000);
    property.fill("Nelvaris", "TIMER", "Timer", "Main", IP_RW, 0, IPS_IDLE);
    // Mutable arrays, since the names are passed as char pointers and a string literal cannot be
    // one.
    char member[] = "T";
    char *names[] = {member};
    double values[] = {value};
    const std::optional<std::string> refused = indi::whyNumbersRefused(property, values, names, 1);
    QCOMPARE(QString::fromStdString(refused.value_or("")), why);

    // A member name the property lacks is refused whatever the value, even 500, which T would
    // take.
    char stranger[] = "U";
    char *unknown[] = {stranger};
    QVERIFY(indi::whyNumbersRefused(property, values, unknown, 1));
}

// Each raw reading with the text shown: control bytes, 0x7F and bytes that are not UTF-8 become \x
// and two upper-case hex digits.
void TestIndiInputChecks::theMicrometersTextBecomesPrintable_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");
    QTest::addRow("a reading") << QByteArray("5.1234") << QStringLiteral("5.1234");
    QTest::addRow("garbled") << QByteArray("XXXXXXX") << QStringLiteral("XXXXXXX");
    QTest::addRow("control bytes") << QByteArray("5.1\x01\x1b"
                                                 "2")
                                   << QStringLiteral("5.1\\x01\\x1B2");
    QTest::addRow("no character") << QByteArray("\xff\xfe\x80") << QStringLiteral("\\xFF\\xFE\\x80");
    QTest::addRow("delete") << QByteArray("\x7f") << QStringLiteral("\\x7F");
    QTest::addRow("XML's own characters stay for libindi to escape") << QByteArray("<&>") << QStringLiteral("<&>");
}

void TestIndiInputChecks::theMicrometersTextBecomesPrintable()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    // The view is given the array's size, so every byte, control bytes included, reaches
    // printableText.
    QCOMPARE(QString::fromStdString(indi::printableText(std::string_view(raw.constData(), std::size_t(raw.size())))),
             shown);
}

QTEST_GUILESS_MAIN(TestIndiInputChecks)
#include "test_indi_inputchecks.moc"
