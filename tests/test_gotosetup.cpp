// The Setup tab's "Show Calibrate and Go To": hidden buttons by default, the
// box shows and hides both and is kept from one run to the next. And the
// go-to those buttons start: its progress in the setpoint frame's title, and
// Motor Stop ending it with no further pulse.
#include "support/SimulatorLibrary.h"
#include "support/TrueModel.h"
#include "support/WindowFixture.h"
#include "window/form/Controls.h"
#include "window/settings/Keys.h"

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
    SimulatorLibrary sim;
    QVERIFY2(sim.isLoaded(), qPrintable(sim.errorString()));
    sim.configure({});
    sim.SetPosition(5.0);
    ZelcorBinding binding(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    WindowFixture f;
    f.preset(keys::ShowPositioning, QStringLiteral("1"));
    f.preset(keys::MotionModel, trueModelText(sim));
    f.open(binding);
    f.ui().sldSpeed->setValue(200);
    FormState &s = f.state();
    // Two units away: a run of seconds, which the stop cuts short.
    s.SetpointPos[3] = 7.0f;
    s.SetpointText[3] = QStringLiteral("7.0000");
    f.ui().cboSP->setCurrentIndex(2);
    f.clearMessages();
    sim.ClearMotorLog();
    QString titleDuringTheRun;
    bool motorOffAtOnce = false;
    QTimer::singleShot(300, [&] {
        titleDuringTheRun = f.ui().fraSP->title();
        f.ui().cmdMotorOff->click();
        motorOffAtOnce = !sim.MotorOn();
    });

    f.ui().cmdGotoSP->click();

    // The title follows the readings on the way: less than two units to go.
    QVERIFY2(titleDuringTheRun.startsWith(QStringLiteral("Setpoint: pass 1, "))
                 && titleDuringTheRun.endsWith(QStringLiteral(" to go")),
             qPrintable(titleDuringTheRun));
    const double toGo = titleDuringTheRun.section(QLatin1Char(' '), 3, 3).toDouble();
    QVERIFY2(toGo > 0 && toGo <= 2.0, qPrintable(titleDuringTheRun));
    QVERIFY(motorOffAtOnce);
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Stopped")});
    QCOMPARE(f.ui().fraSP->title(), QStringLiteral("Setpoint"));
    QVERIFY(!s.Continuous);
    // One run, cut short; the slider's speed back.
    QCOMPARE(sim.MotorLogSize(), 1);
    QVERIFY(sim.Position() < 6.0);
    QVERIFY(!sim.MotorOn());
    QCOMPARE(sim.Speed(), 200);
}

QTEST_MAIN(TestGotoSetup)
#include "test_gotosetup.moc"
