// The Setup tab's "Show Calibrate and Go To": hidden buttons by default, the
// box shows and hides both and is kept from one run to the next. And the
// go-to those buttons start: its progress in the setpoint frame's title, and
// Motor Stop ending it with no further pulse.
#include "form/Controls.h"
#include "settings/Keys.h"
#include "support/PulseRecorder.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

class TestGotoSetup : public QObject {
    Q_OBJECT
private slots:
    void theBoxShowsAndHidesTheButtonsAndIsKept_data();
    void theBoxShowsAndHidesTheButtonsAndIsKept();
    void motorStopEndsTheGoToWithProgressShownUntilThen();
};

void TestGotoSetup::theBoxShowsAndHidesTheButtonsAndIsKept_data()
{
    QTest::addColumn<QString>("stored"); // empty: never stored
    QTest::addColumn<bool>("shownAtStart");
    QTest::newRow("first run") << QString() << false;
    QTest::newRow("kept off") << QStringLiteral("0") << false;
    QTest::newRow("kept on") << QStringLiteral("1") << true;
}

void TestGotoSetup::theBoxShowsAndHidesTheButtonsAndIsKept()
{
    QFETCH(QString, stored);
    QFETCH(bool, shownAtStart);
    WindowFixture f;
    if (!stored.isEmpty())
        f.preset(keys::ShowPositioning, stored);
    f.open();
    const auto shown = [&f] {
        const bool calibrate = !f.ui().cmdCalibrate->isHidden();
        return calibrate == !f.ui().cmdGotoSP->isHidden() ? std::optional<bool>(calibrate) : std::nullopt;
    };
    QCOMPARE(f.ui().chkShowPositioning->isChecked(), shownAtStart);
    QCOMPARE(shown(), std::optional<bool>(shownAtStart));
    QCOMPARE(f.ui().chkShowPositioning->text(), QStringLiteral("Show Calibrate and Go To"));

    f.ui().chkShowPositioning->click();
    QCOMPARE(shown(), std::optional<bool>(!shownAtStart));
    // Kept at once, not only when the window closes.
    QCOMPARE(f.stored(keys::ShowPositioning), shownAtStart ? QStringLiteral("0") : QStringLiteral("1"));

    f.close();
    f.reopen();
    QCOMPARE(f.ui().chkShowPositioning->isChecked(), !shownAtStart);
    QCOMPARE(shown(), std::optional<bool>(!shownAtStart));
}

void TestGotoSetup::motorStopEndsTheGoToWithProgressShownUntilThen()
{
    WindowFixture f;
    f.preset(keys::ShowPositioning, QStringLiteral("1"));
    f.open();
    f.ui().sldSpeed->setValue(200);
    FormState &s = f.state();
    s.HiSpeed = 0.0002f;
    s.HSBacklash = 100;
    s.LoSpeed = 0.0001f;
    s.LSBacklash = 150;
    s.Calibrated = true;
    s.SetpointPos[3] = 5.2f;
    f.ui().cboSP->setCurrentIndex(2);
    // The focuser seems not to move at all: without the stop the go-to
    // would go on for passes.
    f.fake().setReading("5.0000");
    f.fake().clearCalls();
    f.clearMessages();
    PulseRecorder recorder(f.window(), PulseRecorder::KeepRunning);
    QString titleDuringThePulse;
    QTimer::singleShot(100, [&] {
        titleDuringThePulse = f.ui().fraSP->title();
        f.ui().cmdMotorOff->click();
    });

    f.ui().cmdGotoSP->click();

    QCOMPARE(titleDuringThePulse, QStringLiteral("Setpoint: pass 1, 0.2000 to go"));
    QCOMPARE(recorder.pulses(), QStringList{QStringLiteral("forward 1100")});
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Stopped")});
    QCOMPARE(f.ui().fraSP->title(), QStringLiteral("Setpoint"));
    QVERIFY(!s.Continuous);
    QCOMPARE(f.ui().sldSpeed->value(), 200);
    const QStringList commands = f.fake().commands();
    QCOMPARE(commands.last(), QStringLiteral("Zelcor_FocuserSpeed(200)"));
}

QTEST_MAIN(TestGotoSetup)
#include "test_gotosetup.moc"
