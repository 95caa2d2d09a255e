// GotoPos's own part, before the focuser core takes the move over: the
// early ends (already there, not connected), the calibration it starts when
// no model is at hand and what a failed one leaves. The moves themselves run
// against the simulated focuser in test_positioning_sim.

#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

class TestGoto : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->ui().sldSpeed->setValue(200);
        fixture_->state().SetpointPos[1] = 5.2f;
        fixture_->state().SetpointText[1] = QStringLiteral("5.2000");
        fixture_->ui().cboSP->setCurrentIndex(0);
        fixture_->fake().clearCalls();
        fixture_->clearMessages();
    }
    void cleanup() { fixture_.reset(); }

    void earlyEnds_data();
    void earlyEnds();
    void aFailedCalibrationEndsTheGoToWithItsReason();
    void aSetpointWithoutPositionIsRefused_data();
    void aSetpointWithoutPositionIsRefused();
    void aSetpointNoReadingCouldGiveIsRefused_data();
    void aSetpointNoReadingCouldGiveIsRefused();
    void aGoToWithoutAReadingEndsFailed_data();
    void aGoToWithoutAReadingEndsFailed();
    void theOffsetDisplayKeepsPlaceholders();

private:
    WindowFixture &f() { return *fixture_; }

    std::unique_ptr<WindowFixture> fixture_;
};

void TestGoto::earlyEnds_data()
{
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("message");

    QTest::newRow("already there") << QByteArray("5.2000") << true << QStringLiteral("Done");
    QTest::newRow("already there, not connected") << QByteArray("5.2000") << false << QStringLiteral("Done");
    QTest::newRow("not connected") << QByteArray("5.0000") << false
                                   << QStringLiteral("Focuser Controller is not connected!");
}

void TestGoto::earlyEnds()
{
    QFETCH(QByteArray, reading);
    QFETCH(bool, connected);
    QFETCH(QString, message);
    f().fake().setReading(reading);
    f().state().ZelcorConnected = connected ? 1 : 0;

    f().ui().cmdGotoSP->click();

    QCOMPARE(f().messages(), (QList<WindowFixture::Message>{{message, QStringLiteral("Nelvar")}}));
    // No calibration, no speed, no pulse: the sample's readings only.
    QVERIFY(f().fake().commands().isEmpty());
    QVERIFY(!f().fake().calls().isEmpty());
    QCOMPARE(f().fake().calls().count(QStringLiteral("Zelcor_MicPosition")), f().fake().calls().size());
    QCOMPARE(f().ui().fraSP->title(), QStringLiteral("Setpoint"));
}

void TestGoto::aFailedCalibrationEndsTheGoToWithItsReason()
{
    // A focuser that does not move, and no model yet: the go-to calibrates
    // first, the calibration fails, and nothing else follows.
    f().fake().setReading("5.0000");

    f().ui().cmdGotoSP->click();

    const QStringList messages = f().messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Calibration failed: ")), qPrintable(messages.first()));
    QVERIFY(!f().state().Calibrated);
    QCOMPARE(f().state().HiSpeed, 0.0f);
    QCOMPARE(f().ui().fraSP->title(), QStringLiteral("Setpoint"));
    // The motor ran and was switched off after each run.
    const QStringList commands = f().fake().commands();
    QVERIFY(commands.contains(QStringLiteral("Zelcor_FocuserForward"))
            || commands.contains(QStringLiteral("Zelcor_FocuserReverse")));
    QCOMPARE(commands.last(), QStringLiteral("Zelcor_LEDRed"));
    QVERIFY(commands.lastIndexOf(QStringLiteral("Zelcor_FocuserOff"))
            > std::max(commands.lastIndexOf(QStringLiteral("Zelcor_FocuserForward")),
                       commands.lastIndexOf(QStringLiteral("Zelcor_FocuserReverse"))));
}

void TestGoto::aSetpointWithoutPositionIsRefused_data()
{
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("connected");
    QTest::newRow("never set") << false << true;
    QTest::newRow("cleared") << true << true;
    QTest::newRow("never set, not connected") << false << false;
}

void TestGoto::aSetpointWithoutPositionIsRefused()
{
    QFETCH(bool, cleared);
    QFETCH(bool, connected);
    // Far from the placeholder 0: a go-to would run into the end stop.
    f().fake().setReading("5.0000");
    f().state().ZelcorConnected = connected ? 1 : 0;
    if (cleared)
        f().ui().cmdClearSP->click();
    else
        f().state().SetpointText[1] = QStringLiteral("Setpoint 1");
    f().fake().clearCalls();

    f().ui().cmdGotoSP->click();

    const QStringList messages = f().messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Setpoint 1 has no position")), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QStringLiteral("Set")), qPrintable(messages.first()));
    // Not a reading, not a speed, not a calibration run.
    QCOMPARE(f().fake().calls(), QStringList());
    QVERIFY(!f().state().Calibrated);
    QCOMPARE(f().ui().fraSP->title(), QStringLiteral("Setpoint"));
}

void TestGoto::aSetpointNoReadingCouldGiveIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("the missing-reading stand-in") << QStringLiteral("10000.0000");
    QTest::newRow("just beyond the micrometer") << QStringLiteral("14.0000");
    QTest::newRow("below it") << QStringLiteral("-20.0000");
}

// A setpoint that no reading can equal (a failed reading saved by an earlier
// version) would drive the focuser into its end stop: nothing is read or
// moved.
void TestGoto::aSetpointNoReadingCouldGiveIsRefused()
{
    QFETCH(QString, text);
    f().fake().setReading("5.0000");
    f().state().SetpointText[1] = text;
    f().state().SetpointPos[1] = text.toFloat();

    f().ui().cmdGotoSP->click();

    const QStringList messages = f().messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(
        messages.first().startsWith(QStringLiteral("Setpoint 1 (%1) lies beyond what the micrometer reads").arg(text)),
        qPrintable(messages.first()));
    QCOMPARE(f().fake().calls(), QStringList());
}

void TestGoto::aGoToWithoutAReadingEndsFailed_data()
{
    QTest::addColumn<QString>("setpoint");
    QTest::addColumn<QByteArray>("reading");
    QTest::newRow("XXXXXXX") << QStringLiteral("5.2000") << QByteArray("XXXXXXX");
    QTest::newRow("no text at all") << QStringLiteral("5.2000") << QByteArray();
    QTest::newRow("garbled") << QStringLiteral("5.2000") << QByteArray("5.1x34");
}

// The micrometer fails: the go-to has no distance to go, so it moves nothing
// and says it failed, never "Done".
void TestGoto::aGoToWithoutAReadingEndsFailed()
{
    QFETCH(QString, setpoint);
    QFETCH(QByteArray, reading);
    f().fake().setReading(reading);
    f().state().SetpointText[1] = setpoint;
    f().state().SetpointPos[1] = setpoint.toFloat();

    f().ui().cmdGotoSP->click();

    const QStringList messages = f().messageTexts();
    QVERIFY(!messages.contains(QStringLiteral("Done")));
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.last(), QStringLiteral("Go to failed: no reading from the micrometer"));
    QVERIFY(f().fake().commands().isEmpty());
    QCOMPARE(f().ui().fraSP->title(), QStringLiteral("Setpoint"));
}

// Read, Set Zero, Display Offset on and off again: the setpoints never set
// stay "Setpoint N" on screen and in the file, and GoTo still refuses them.
void TestGoto::theOffsetDisplayKeepsPlaceholders()
{
    f().fake().setReading("2.3790");
    f().ui().cmdReadFocus->click();
    f().ui().cmdZero->click();
    f().ui().cboSP->setCurrentIndex(1);

    for (const bool on : {true, false}) {
        f().ui().chkOffset->setChecked(on);
        QCOMPARE(f().ui().txtSP->text(), QStringLiteral("Setpoint 2"));
        for (int n = 2; n <= kSetpointCount; ++n) {
            QCOMPARE(f().state().SetpointText[n], QStringLiteral("Setpoint %1").arg(n));
            QCOMPARE(f().stored(QStringLiteral("Setpoint%1").arg(n)), QStringLiteral("Setpoint %1").arg(n));
        }
        // The setpoint that has a position is shown from the zero, or not.
        QCOMPARE(f().stored(QStringLiteral("Setpoint1")), on ? QStringLiteral("2.8210") : QStringLiteral("5.2000"));
    }

    f().state().ZelcorConnected = 1;
    f().clearMessages();
    f().fake().clearCalls();
    f().ui().chkOffset->setChecked(true);
    f().ui().cmdGotoSP->click();
    QCOMPARE(f().messageTexts().size(), 1);
    QVERIFY(f().messageTexts().first().startsWith(QStringLiteral("Setpoint 2 has no position")));
    QCOMPARE(f().fake().commands(), QStringList());
}

QTEST_MAIN(TestGoto)
#include "test_goto.moc"
