// GetPos, the validated sample: which readings count, how often it retries,
// what it shows and returns, and its silent failures.

#include "support/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
const QByteArray kNoReading = "XXXXXXX";
} // namespace

class TestGetPos : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->fake().clearCalls();
        fixture_->clearMessages();
    }
    void cleanup() { fixture_.reset(); }

    void sixMissingReadingsGiveTheMessageAndTheMissingPosition();
    void validity_data();
    void validity();
    void fiveInvalidThenOneValidIsSilent();
    void anOutOfRangeNumberIsShownAndReturnedAfterTheMessage();
    void aTextThatIsNotANumberEndsTheSampleSilently_data();
    void aTextThatIsNotANumberEndsTheSampleSilently();
    void continuousReadingIsSwitchedOff();

private:
    WindowFixture &f() { return *fixture_; }
    float getPos() { return f().window().positioning().GetPos(); }
    int readings() const { return int(fixture_->fake().calls().count(QStringLiteral("Zelcor_MicPosition"))); }

    std::unique_ptr<WindowFixture> fixture_;
};

void TestGetPos::sixMissingReadingsGiveTheMessageAndTheMissingPosition()
{
    f().fake().setReading(kNoReading);

    QCOMPARE(getPos(), 10000.0f);

    QCOMPARE(readings(), 6);
    QCOMPARE(f().messages(),
             (QList<WindowFixture::Message>{{QStringLiteral("Error reading micrometer: XXXXXXX"),
                                             QStringLiteral("Nelvar")}}));
    QCOMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("10000.0000"));
    QCOMPARE(f().ui().lblStat->text(), QStringLiteral("Status: Received from Readout: XXXXXXX"));
    QCOMPARE(f().state().FocusPos, 10000.0f);
}

void TestGetPos::validity_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("readingsTaken");
    QTest::addColumn<float>("returned");

    // After an invalid first reading the second, 1.5000, is taken.
    QTest::newRow("just below the limit") << QByteArray("13.9999") << 1 << 13.9999f;
    QTest::newRow("just below the negative limit") << QByteArray("-13.9999") << 1 << -13.9999f;
    QTest::newRow("the limit") << QByteArray("14") << 2 << 1.5f;
    QTest::newRow("the negative limit") << QByteArray("-14") << 2 << 1.5f;
    QTest::newRow("missing reading") << kNoReading << 2 << 1.5f;
    QTest::newRow("zero") << QByteArray("0.0000") << 1 << 0.0f;
}

void TestGetPos::validity()
{
    QFETCH(QByteArray, first);
    QFETCH(int, readingsTaken);
    QFETCH(float, returned);
    f().fake().queueReadings({first, "1.5000"});

    QCOMPARE(getPos(), returned);

    QCOMPARE(readings(), readingsTaken);
    QCOMPARE(f().state().FocusPos, returned);
    QVERIFY(f().messages().isEmpty());
}

void TestGetPos::fiveInvalidThenOneValidIsSilent()
{
    f().fake().queueReadings({kNoReading, "14.0000", "-20.0000", kNoReading, "99.9999", "5.1234"});

    QCOMPARE(getPos(), 5.1234f);

    QCOMPARE(readings(), 6);
    QVERIFY(f().messages().isEmpty());
    QCOMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("5.1234"));
    QCOMPARE(f().ui().lblStat->text(), QStringLiteral("Status: Received from Readout: 5.1234"));
}

void TestGetPos::anOutOfRangeNumberIsShownAndReturnedAfterTheMessage()
{
    f().fake().queueReadings({kNoReading, kNoReading, kNoReading, kNoReading, kNoReading, "-20.5"});
    f().fake().setReading("1.0000"); // never reached: six readings at most

    QCOMPARE(getPos(), -20.5f);

    QCOMPARE(readings(), 6);
    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Error reading micrometer: -20.5")});
    QCOMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("-20.5000"));
}

void TestGetPos::aTextThatIsNotANumberEndsTheSampleSilently_data()
{
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<float>("focusPos");
    QTest::addColumn<int>("readingsTaken");

    // The first reading fails: FocusPos keeps the value put there first.
    QTest::newRow("garbled first") << QList<QByteArray>{"5.1x34"} << 15.0f << 1;
    QTest::newRow("nothing received first") << QList<QByteArray>{} << 15.0f << 1;
    // A later one fails: FocusPos keeps the invalid value before it.
    QTest::newRow("garbled after an invalid reading") << QList<QByteArray>{"14", "abc"} << 14.0f << 2;
}

void TestGetPos::aTextThatIsNotANumberEndsTheSampleSilently()
{
    QFETCH(QList<QByteArray>, texts);
    QFETCH(float, focusPos);
    QFETCH(int, readingsTaken);
    f().ui().txtFocusPosition->setText(QStringLiteral("before"));
    f().ui().lblStat->setText(QStringLiteral("before"));
    f().fake().queueReadings(texts);

    QCOMPARE(getPos(), 10000.0f);

    QCOMPARE(readings(), readingsTaken);
    QCOMPARE(f().state().FocusPos, focusPos);
    QVERIFY(f().messages().isEmpty());
    QCOMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("before"));
    QCOMPARE(f().ui().lblStat->text(), QStringLiteral("before"));
}

void TestGetPos::continuousReadingIsSwitchedOff()
{
    f().state().PollTime = 200;
    f().ui().cmdContinuous->click();
    QVERIFY(f().state().Continuous);
    f().fake().setReading("2.0000");

    getPos();

    QVERIFY(!f().state().Continuous);
    QVERIFY(!f().ui().tmrRead->isEnabled());
    QCOMPARE(f().ui().cmdContinuous->text(), QStringLiteral("Read Continuously"));
}

QTEST_MAIN(TestGetPos)
#include "test_getpos.moc"
