// The motor is never left running by the program going away. Closing the
// window switches it off whatever started it; so does every signal whose
// default action would end the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM) sent to the real executable running against the simulated focuser, after
// "Fwd Full" was pressed in it with a real (injected) mouse click. The
// simulator's call log shows what reached the adapter; the settings file
// shows that everything was stored.
#include "form/Controls.h"
#include "form/Style.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <csignal>

namespace {
const QStringList kStopAndClose = {"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"};
} // namespace

class ShutdownSignalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closingTheWindowStopsTheMotor_data();
    void closingTheWindowStopsTheMotor();
    void signalStopsTheMotorAndStores_data();
    void signalStopsTheMotorAndStores();
};

void ShutdownSignalTest::initTestCase()
{
    // The program's own look, so the layout matches the child's to the pixel.
    applyProgramStyle(*qApp);
}

void ShutdownSignalTest::closingTheWindowStopsTheMotor_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("motorCommand");
    QTest::addRow("Fwd Full") << "cmdMotorReverse" << "Zelcor_FocuserReverse";
    QTest::addRow("Rev Full") << "cmdMotorForward" << "Zelcor_FocuserForward";
    QTest::addRow("Fwd Pulse still running") << "cmdMotorReversePulse" << "Zelcor_FocuserReverse";
    QTest::addRow("Rev Click/Hold still held") << "cmdMotorForwardHold" << "Zelcor_FocuserForward";
}

void ShutdownSignalTest::closingTheWindowStopsTheMotor()
{
    QFETCH(QString, start);
    QFETCH(QString, motorCommand);

    WindowFixture f;
    QVERIFY(f.openShown());
    OrvaneFocus &w = f.window();
    auto *button = w.findChild<QPushButton *>(start);
    QVERIFY(button);
    QTest::mousePress(button, Qt::LeftButton);
    if (start != QLatin1String("cmdMotorForwardHold"))
        QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(f.fake().commands(), (QStringList{motorCommand, "Zelcor_LEDGreen"}));

    f.close();

    QVERIFY(f.processEnded());
    const QStringList expected = QStringList{motorCommand, "Zelcor_LEDGreen"} + kStopAndClose;
    QCOMPARE(f.fake().commands(), expected);
    QCOMPARE(f.stored("MotorSpeed"), QStringLiteral("255"));
    QCOMPARE(f.stored("PulseTime"), QString::number(f.ui().sldTime->value()));
    QCOMPARE(f.stored("PWMFreq"), QStringLiteral("16x"));
}

void ShutdownSignalTest::signalStopsTheMotorAndStores_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ignored");
    for (const auto &[name, number] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP},
                                       {"SIGQUIT", SIGQUIT}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
                                       {"SIGALRM", SIGALRM}})
        QTest::addRow("%s", name) << number << false;
    // A closed pipe (a log reader gone away, say) is no reason to stop; the
    // SIGTERM after it ends the run.
    QTest::addRow("SIGPIPE ignored") << int(SIGPIPE) << true;
}

void ShutdownSignalTest::signalStopsTheMotorAndStores()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, ignored);

    const QPoint fwdFull = controlsOnScreen({QStringLiteral("cmdMotorReverse")}).value(QStringLiteral("cmdMotorReverse"));
    QVERIFY(!fwdFull.isNull());
    ProgramRun program;
    QVERIFY2(program.problem().isEmpty(), qPrintable(program.problem()));
    QProcess &child = program.process();

    // After the Load step the window is shown and its event loop reads the
    // injected click.
    QVERIFY(program.start());
    QVERIFY(program.click(fwdFull));
    QVERIFY2(program.waitForCall(QStringLiteral("Zelcor_LEDGreen")),
             qPrintable("the click on Fwd Full did not reach the program (Qt's evdevmouse input plugin, part of "
                        "libqt6gui6, is needed): "
                        + program.output()));

    QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
    if (ignored) {
        QVERIFY(!child.waitForFinished(300));
        QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    }
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QStringList calls = program.loggedCalls();
    const qsizetype run = calls.indexOf("Zelcor_FocuserReverse");
    QVERIFY2(run >= 0, qPrintable(calls.join(' ')));
    const QStringList expected = QStringList{"Zelcor_FocuserReverse", "Zelcor_LEDGreen"} + kStopAndClose;
    QCOMPARE(calls.mid(run), expected);

    QSettings ini(program.iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("User/MotorSpeed")).toString(), QStringLiteral("255"));
    QCOMPARE(ini.value(QStringLiteral("User/PulseTime")).toString(), QStringLiteral("1000"));
    QCOMPARE(ini.value(QStringLiteral("User/PWMFreq")).toString(), QStringLiteral("16x"));
    QCOMPARE(ini.value(QStringLiteral("User/PollTime")).toString(), QStringLiteral("1000"));
}

QTEST_MAIN(ShutdownSignalTest)
#include "test_shutdown_signal.moc"
