// The micrometer's text as the core reads it, and the sample that combines
// several readings, against the scripted fake adapter.

#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MicReading.h"
#include "support/FakeZelcor.h"

#include <QTest>

#include <cmath>

using namespace focuser;

// Each test runs against the one shared FakeZelcor instance, so the rows rely on init() to clear
// what the row before queued or recorded.
class TestFocuserReading : public QObject {
    Q_OBJECT

private slots:
    void init();

    void parsesOnlyFourDecimalsWithAPoint_data();
    void parsesOnlyFourDecimalsWithAPoint();
    void aSampleIsNotMisledByOneBadReading_data();
    void aSampleIsNotMisledByOneBadReading();
    void aSampleFailsWhenTooFewReadingsAgree_data();
    void aSampleFailsWhenTooFewReadingsAgree();
    void closingSwitchesOffSetsRedAndCloses_data();
    void theSamplerLearnsTheNoiseOfTheReadings_data();
    void theSamplerLearnsTheNoiseOfTheReadings();
    void closingSwitchesOffSetsRedAndCloses();

private:
    FakeZelcor &fake() { return FakeZelcor::instance(); }
    std::unique_ptr<GuardedAdapter> openAdapter();
};

// Runs before every test function and every data row, so queued readings, queued results and the
// call log start empty each time.
void TestFocuserReading::init()
{
    fake().reset();
}

std::unique_ptr<GuardedAdapter> TestFocuserReading::openAdapter()
{
    // The binding is built on the fake's entry points rather than a library path, so every call
    // the adapter makes lands in the scripted fake.
    auto adapter = std::make_unique<GuardedAdapter>(std::make_unique<ZelcorBinding>(fake().entryPoints()));
    std::string error;
    if (!adapter->open(error))
        return nullptr;
    // Opening sends commands of its own; clearing them here leaves commands() holding only what
    // the test itself causes, such as the closing sequence.
    fake().clearCalls();
    return adapter;
}

void TestFocuserReading::parsesOnlyFourDecimalsWithAPoint_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    // Together the rows fix the accepted form: an optional minus, one to three whole digits, a
    // point and exactly four decimals, with nothing before or after.
    QTest::newRow("plain") << QByteArray("5.1234") << true << 5.1234;
    QTest::newRow("negative") << QByteArray("-0.0500") << true << -0.05;
    QTest::newRow("three whole digits") << QByteArray("100.0001") << true << 100.0001;
    QTest::newRow("no reading") << QByteArray("XXXXXXX") << false << 0.0;
    QTest::newRow("empty") << QByteArray("") << false << 0.0;
    QTest::newRow("comma") << QByteArray("5,1234") << false << 0.0;
    QTest::newRow("three decimals") << QByteArray("5.123") << false << 0.0;
    QTest::newRow("five decimals") << QByteArray("5.12345") << false << 0.0;
    QTest::newRow("no whole part") << QByteArray(".1234") << false << 0.0;
    QTest::newRow("stray character") << QByteArray("5.12x4") << false << 0.0;
    QTest::newRow("leading space") << QByteArray(" 5.1234") << false << 0.0;
    QTest::newRow("plus sign") << QByteArray("+5.1234") << false << 0.0;
    QTest::newRow("four whole digits") << QByteArray("1000.0000") << false << 0.0;
}

void TestFocuserReading::parsesOnlyFourDecimalsWithAPoint()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> parsed = parseReading(text.toStdString());
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestFocuserReading::aSampleIsNotMisledByOneBadReading_data()
{
    QTest::addColumn<QList<QByteArray>>("readings");
    QTest::addColumn<double>("expected");
    // Four of the five readings agree, so the far one falls outside the window around their median
    // and is left out of the mean.
    QTest::newRow("one far off") << QList<QByteArray>{"5.1234", "5.9999", "5.1234", "5.1234", "5.1234"} << 5.1234;
    // The unreadable text and the comma form do not parse, which leaves five equal readings to
    // agree.
    QTest::newRow("dropped and junk") << QList<QByteArray>{"XXXXXXX", "5.1234", "5,1234", "5.1234",
                                                           "5.1234",  "5.1234", "5.1234"}
                                      << 5.1234;
    // The offsets are -1, +1, 0, -1 and +1 digit, which sum to zero, so the mean lands back on
    // 5.1234.
    QTest::newRow("noise of a digit averages")
        << QList<QByteArray>{"5.1233", "5.1235", "5.1234", "5.1233", "5.1235"} << 5.1234;
}

void TestFocuserReading::aSampleIsNotMisledByOneBadReading()
{
    QFETCH(QList<QByteArray>, readings);
    QFETCH(double, expected);
    const auto adapter = openAdapter();
    QVERIFY(adapter);
    fake().queueReadings(readings);
    PositionSampler sampler(*adapter);
    const std::optional<double> position = sampler.sample();
    QVERIFY(position);
    // A mean of several parsed values carries rounding, hence a tolerance rather than an exact
    // compare.
    QVERIFY2(std::fabs(*position - expected) < 1e-9, qPrintable(QString::number(*position, 'f', 6)));
}

void TestFocuserReading::aSampleFailsWhenTooFewReadingsAgree_data()
{
    QTest::addColumn<QList<QByteArray>>("readings");
    QTest::newRow("all dropped") << QList<QByteArray>(12, "XXXXXXX");
    // Each reading is 1000 digits from the next, so no two fall within any agreement window.
    QTest::newRow("scattered") << QList<QByteArray>{"5.1000", "5.2000", "5.3000", "5.4000", "5.5000"};
}

void TestFocuserReading::aSampleFailsWhenTooFewReadingsAgree()
{
    QFETCH(QList<QByteArray>, readings);
    const auto adapter = openAdapter();
    QVERIFY(adapter);
    // Readings past the queued ones are also unreadable, so the sample cannot succeed by taking
    // more.
    fake().setReading("XXXXXXX");
    fake().queueReadings(readings);
    PositionSampler sampler(*adapter);
    QVERIFY(!sampler.sample());
}

void TestFocuserReading::theSamplerLearnsTheNoiseOfTheReadings_data()
{
    QTest::addColumn<QList<int>>("scatter"); // digits off 5.1234, repeated
    QTest::addColumn<bool>("noisy");
    QTest::newRow("quiet") << QList<int>{0} << false;
    QTest::newRow("a digit") << QList<int>{-1, 1, 0, 1, -1, 0} << false;
    QTest::newRow("three digits") << QList<int>{-3, 1, 3, -2, 0, 2, -1} << true;
}

// Readings that scatter by three digits agree with their median only within
// a window that wide; the sampler learns it from the first sample on and
// takes enough readings for their mean to resolve the position.
void TestFocuserReading::theSamplerLearnsTheNoiseOfTheReadings()
{
    QFETCH(QList<int>, scatter);
    QFETCH(bool, noisy);
    const auto adapter = openAdapter();
    QVERIFY(adapter);
    QList<QByteArray> readings;
    // 400 readings cycle the pattern; each pattern's offsets sum to zero (for three digits:
    // -3+1+3-2+0+2-1 = 0), and the supply covers four samples even after wanted() rises above
    // kWanted.
    for (int i = 0; i < 400; ++i)
        readings << QByteArray::number(5.1234 + scatter[i % scatter.size()] * 0.0001, 'f', 4);
    fake().queueReadings(readings);
    PositionSampler sampler(*adapter);
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> position = sampler.sample();
        QVERIFY2(position, qPrintable(QStringLiteral("sample %1").arg(i)));
        // 0.6 of a digit lets a mean that is not a whole number of digits pass while still
        // catching one misled by a single reading.
        QVERIFY2(std::fabs(*position - 5.1234) <= 0.6 * 0.0001, qPrintable(QString::number(*position, 'f', 6)));
    }
    if (noisy) {
        QVERIFY2(sampler.agreementDigits() >= 4.5, qPrintable(QString::number(sampler.agreementDigits())));
        QVERIFY(sampler.wanted() > PositionSampler::kWanted);
    } else {
        QVERIFY2(sampler.agreementDigits() <= 3.0, qPrintable(QString::number(sampler.agreementDigits())));
        QCOMPARE(sampler.wanted(), PositionSampler::kWanted);
    }
}

void TestFocuserReading::closingSwitchesOffSetsRedAndCloses_data()
{
    QTest::addColumn<QList<std::int16_t>>("offAnswers");
    QTest::addColumn<int>("offsSent");
    // offAnswers are the fake's results for successive Zelcor_FocuserOff calls; with {0, 1} the
    // second off is accepted, so two are sent.
    QTest::addRow("off accepted") << QList<std::int16_t>{1} << 1;
    QTest::addRow("refused once, then accepted") << QList<std::int16_t>{0, 1} << 2;
    // Tried three times more; each later step is still sent.
    QTest::addRow("refused every time") << QList<std::int16_t>{0, 0, 0, 0, 0} << 4;
}

void TestFocuserReading::closingSwitchesOffSetsRedAndCloses()
{
    QFETCH(QList<std::int16_t>, offAnswers);
    QFETCH(int, offsSent);
    const auto adapter = openAdapter();
    QVERIFY(adapter);
    fake().queueResults(QStringLiteral("Zelcor_FocuserOff"), offAnswers);
    adapter->close();
    QStringList expected;
    for (int i = 0; i < offsSent; ++i)
        expected << QStringLiteral("Zelcor_FocuserOff");
    expected << QStringLiteral("Zelcor_LEDRed") << QStringLiteral("Zelcor_Close");
    QCOMPARE(fake().commands(), expected);
    // offRefused() is expected only in the row where all four offs were refused.
    QCOMPARE(adapter->offRefused(), offsSent == 4);
}

QTEST_GUILESS_MAIN(TestFocuserReading)
#include "test_focuser_reading.moc"
