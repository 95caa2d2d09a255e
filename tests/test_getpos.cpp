// GetPos, the validated sample the window takes before a go-to: several
// readings combined by the focuser core's sampler, shown like any reading;
// the message and the missing position when no trustworthy sample comes.

#include "support/WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Readout text that the rows named for dropped or absent readings feed to the fake, so a reading
// comes back as this text instead of a number.
const QByteArray kNoReading = "XXXXXXX";
} // namespace

class TestGetPos : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a freshly opened window; the calls and messages that opening produced
    // are cleared, so every check sees only what its own steps caused.
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->fake().clearCalls();
        fixture_->clearMessages();
    }
    // Dropping the fixture closes this test's window before the next init opens another.
    void cleanup() { fixture_.reset(); }

    void aSampleOutvotesStrayReadings_data();
    void aSampleOutvotesStrayReadings();
    void noTrustworthySampleGivesTheMessageAndTheMissingPosition_data();
    void noTrustworthySampleGivesTheMessageAndTheMissingPosition();
    void continuousReadingIsSwitchedOff();

private:
    WindowFixture &f() { return *fixture_; }
    // Calls GetPos directly rather than through a button, so the float it returns is exactly what
    // the sampler settled on.
    float getPos() { return f().window().positioning().GetPos(); }

    std::unique_ptr<WindowFixture> fixture_;
};

// Each row lists readings taken before the steady "5.1234"; whatever comes first, the sample must
// settle on 5.1234, so 9.9999 in the last row must not pull the result away.
void TestGetPos::aSampleOutvotesStrayReadings_data()
{
    QTest::addColumn<QList<QByteArray>>("first");
    QTest::newRow("steady") << QList<QByteArray>{};
    QTest::newRow("dropped readings") << QList<QByteArray>{kNoReading, "5.1234", kNoReading};
    QTest::newRow("a garbled text") << QList<QByteArray>{"5.1x34", "5,1234", "5.12345"};
    QTest::newRow("one far-off reading") << QList<QByteArray>{"9.9999", "5.1234"};
}

void TestGetPos::aSampleOutvotesStrayReadings()
{
    QFETCH(QList<QByteArray>, first);
    // The queued readings are handed out first; after them every reading returns the steady text.
    f().fake().queueReadings(first);
    f().fake().setReading("5.1234");

    QCOMPARE(getPos(), 5.1234f);

    QVERIFY(f().messages().isEmpty());
    QCOMPARE(f().state().FocusPos, 5.1234f);
    QCOMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("5.1234"));
    QCOMPARE(f().ui().lblStat->text(), QStringLiteral("Status: Received from Readout: 5.1234"));
}

void TestGetPos::noTrustworthySampleGivesTheMessageAndTheMissingPosition_data()
{
    QTest::addColumn<QByteArray>("reading");
    QTest::newRow("no reading") << kNoReading;
    QTest::newRow("garbled") << QByteArray("5.1x34");
}

void TestGetPos::noTrustworthySampleGivesTheMessageAndTheMissingPosition()
{
    QFETCH(QByteArray, reading);
    // What the box showed before stays: the stand-in 10000 is no place.
    f().fake().queueReadings({"3.2406"});
    f().ui().cmdReadFocus->click();
    f().fake().setReading(reading);

    // With every reading failing, GetPos returns 10000, and FocusPos holds the same value below.
    QCOMPARE(getPos(), 10000.0f);

    QCOMPARE(f().messages(), (QList<WindowFixture::Message>{
                                 {QStringLiteral("Error reading micrometer: ") + QString::fromLatin1(reading),
                                  QStringLiteral("Nelvar")}}));
    QCOMPARE(f().state().FocusPos, 10000.0f);
    QCOMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("3.2406"));
    QCOMPARE(f().ui().lblStat->text(),
             QStringLiteral("Status: No reading from Readout: ") + QString::fromLatin1(reading));
    QVERIFY(!f().window().readout().reading().valid);
    // The plot has no point at 10000, and the next reading is not joined to
    // the one before the failure.
    const auto &readings = f().window().history().readings();
    QCOMPARE(readings.size(), 1);
    // The plot keeps positions as double, so the float reading is widened before the comparison.
    QCOMPARE(readings.at(0).position, double(3.2406f));
    f().fake().setReading("3.2410");
    f().ui().cmdReadFocus->click();
    QCOMPARE(readings.size(), 2);
    // The afterGap flag on the new point is what keeps it from being joined to the 3.2406 point.
    QVERIFY(readings.at(1).afterGap);
}

void TestGetPos::continuousReadingIsSwitchedOff()
{
    f().state().PollTime = 200;
    f().ui().cmdContinuous->click();
    QVERIFY(f().state().Continuous);
    f().fake().setReading("2.0000");

    QCOMPARE(getPos(), 2.0f);

    // GetPos ends continuous reading: the flag, the timer and the button's text are all reset.
    QVERIFY(!f().state().Continuous);
    QVERIFY(!f().ui().tmrRead->isEnabled());
    QCOMPARE(f().ui().cmdContinuous->text(), QStringLiteral("Read Continuously"));
}

// QTEST_MAIN builds the application and runs every private slot, calling init before each test and
// cleanup after it.
QTEST_MAIN(TestGetPos)
#include "test_getpos.moc"
