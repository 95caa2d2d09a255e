// The motor is never left running by the program going away. Closing the
// window switches it off whatever started it; so does every signal whose
// default action would end the program, sent to the real executable running
// against the simulated focuser, after "Fwd Full" was pressed in it with a
// real (injected) mouse click. The simulator's call log shows what reached
// the adapter; the settings file shows that everything was stored. A signal's
// off goes out at once from a thread of its own, even while the window's
// thread waits on a settings file that does not answer. A crash raised
// inside still sends the adapter's off command and keeps its exit status; a
// crash signal sent from outside closes the window in order and ends by the
// signal; a stop signal (Ctrl-Z) switches the motor off before the program
// stops, and it stays off once the program is continued.
#include "support/ProgramRun.h"
#include "support/SignalCases.h"
#include "support/WindowFixture.h"
#include "window/form/Controls.h"
#include "window/form/Style.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The program's commands in order, without the readings it takes to show
// the position while the motor runs.
QStringList commandsOf(const ProgramRun &program)
{
    QStringList calls = program.loggedCalls();
    calls.removeAll(QStringLiteral("Zelcor_MicPosition"));
    return calls;
}

const QStringList kStopAndClose = {"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"};
// A signal's off, sent at once from the signals' own thread, before the
// window's close.
const QStringList kRunThenSignalsOff = {"Zelcor_FocuserReverse", "Zelcor_LEDGreen", "Zelcor_FocuserOff"};
using Settings = QList<std::pair<QString, QString>>;

// Waits until a reader has opened the FIFO, and opens it for writing: the
// reader then waits in its read until the FIFO is closed. -1 when no reader
// came within the time.
int holdReader(const QByteArray &fifo, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        QThread::msleep(5);
    }
    return -1;
}
} // namespace

class ShutdownSignalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void closingTheWindowStopsTheMotor_data();
    void closingTheWindowStopsTheMotor();
    void signalStopsTheMotorAndStores_data();
    void signalStopsTheMotorAndStores();
    void aCrashSwitchesTheMotorOff_data();
    void aCrashSwitchesTheMotorOff();
    void aStoppedProgramLeavesTheMotorOff_data();
    void aStoppedProgramLeavesTheMotorOff();
    void aSignalDoesNotWaitForTheSettingsFile();

private:
    // The program started with "Fwd Full" clicked: the motor runs.
    bool startFwdFull(ProgramRun &program);
};

bool ShutdownSignalTest::startFwdFull(ProgramRun &program)
{
    const QPoint fwdFull =
        controlsOnScreen({QStringLiteral("cmdMotorReverse")}).value(QStringLiteral("cmdMotorReverse"));
    return !fwdFull.isNull() && program.problem().isEmpty() && program.start() && program.click(fwdFull)
           && program.waitForCall(QStringLiteral("Zelcor_LEDGreen"));
}

void ShutdownSignalTest::initTestCase()
{
    // The program's own look, so the layout matches the child's to the pixel.
    applyProgramStyle(*qApp);
}

void ShutdownSignalTest::closingTheWindowStopsTheMotor_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("motorCommand");
    QTest::addRow("Fwd Full") << "cmdMotorReverse"
                              << "Zelcor_FocuserReverse";
    QTest::addRow("Rev Full") << "cmdMotorForward"
                              << "Zelcor_FocuserForward";
    QTest::addRow("Fwd Pulse still running") << "cmdMotorReversePulse"
                                             << "Zelcor_FocuserReverse";
    QTest::addRow("Rev Click/Hold still held") << "cmdMotorForwardHold"
                                               << "Zelcor_FocuserForward";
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
    for (const SignalCase &s : endingSignals())
        QTest::addRow("%s", s.name.constData()) << s.number << false;
    // A closed pipe (a log reader gone away, say) is no reason to stop; the
    // SIGTERM after it ends the run.
    QTest::addRow("SIGPIPE ignored") << int(SIGPIPE) << true;
}

void ShutdownSignalTest::signalStopsTheMotorAndStores()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, ignored);

    const QPoint fwdFull =
        controlsOnScreen({QStringLiteral("cmdMotorReverse")}).value(QStringLiteral("cmdMotorReverse"));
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

    const QStringList calls = commandsOf(program);
    const qsizetype run = calls.indexOf("Zelcor_FocuserReverse");
    QVERIFY2(run >= 0, qPrintable(calls.join(' ')));
    QCOMPARE(calls.mid(run), kRunThenSignalsOff + kStopAndClose);

    QSettings ini(program.iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("User/MotorSpeed")).toString(), QStringLiteral("255"));
    QCOMPARE(ini.value(QStringLiteral("User/PulseTime")).toString(), QStringLiteral("1000"));
    QCOMPARE(ini.value(QStringLiteral("User/PWMFreq")).toString(), QStringLiteral("16x"));
    QCOMPARE(ini.value(QStringLiteral("User/PollTime")).toString(), QStringLiteral("1000"));
}

void ShutdownSignalTest::aCrashSwitchesTheMotorOff_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<Settings>("environment");
    for (const CrashCase &c : crashCases())
        QTest::addRow("%s", c.row.constData()) << c.number << c.inside << c.environment;
}

void ShutdownSignalTest::aCrashSwitchesTheMotorOff()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, inside);
    QFETCH(Settings, environment);
    ProgramRun program;
    for (const auto &[name, value] : environment)
        program.setEnvironment(name, value);
    QVERIFY2(startFwdFull(program), qPrintable(program.output()));
    QProcess &child = program.process();
    if (!inside)
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), signalNumber);
    const QStringList calls = commandsOf(program);
    // A crash sends the off alone; one sent from outside is no fault of the
    // program's: the window closes in order, and still ends by the signal.
    QCOMPARE(calls.mid(calls.lastIndexOf("Zelcor_FocuserReverse")),
             inside ? kRunThenSignalsOff : kRunThenSignalsOff + kStopAndClose);
    if (!inside) {
        QSettings ini(program.iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("User/MotorSpeed")).toString(), QStringLiteral("255"));
    }
}

void ShutdownSignalTest::aStoppedProgramLeavesTheMotorOff_data()
{
    addStopSignalRows("signalNumber");
}

void ShutdownSignalTest::aStoppedProgramLeavesTheMotorOff()
{
    QFETCH(int, signalNumber);
    ProgramRun program;
    QVERIFY2(startFwdFull(program), qPrintable(program.output()));
    QProcess &child = program.process();
    const pid_t pid = pid_t(child.processId());
    QCOMPARE(::kill(pid, signalNumber), 0);
    QVERIFY2(waitForStopState(pid, true), "the program did not stop");
    const QStringList whileStopped = program.loggedCalls();
    QCOMPARE(whileStopped.mid(whileStopped.lastIndexOf("Zelcor_FocuserReverse")),
             kRunThenSignalsOff + QStringList({"Zelcor_FocuserOff", "Zelcor_LEDRed"}));

    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(waitForStopState(pid, false));
    QTest::qWait(300);
    QCOMPARE(child.state(), QProcess::Running);
    QCOMPARE(program.loggedCalls().mid(whileStopped.size()).filter(QStringLiteral("Zelcor_Focuser")), QStringList{});
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
}

// The window's thread waits on the settings file (its lock is a FIFO that
// nobody writes: a disk that does not answer) after Set Zero, which saves at
// once; a SIGTERM then switches the motor off all the same, while the
// window's thread still waits. Once the disk answers, the window closes in
// order.
void ShutdownSignalTest::aSignalDoesNotWaitForTheSettingsFile()
{
    const auto controls = controlsOnScreen({QStringLiteral("cmdZero"), QStringLiteral("cmdReadFocus")});
    const QPoint setZero = controls.value(QStringLiteral("cmdZero"));
    const QPoint readFocus = controls.value(QStringLiteral("cmdReadFocus"));
    QVERIFY(!setZero.isNull() && !readFocus.isNull());
    ProgramRun program;
    QVERIFY2(startFwdFull(program), qPrintable(program.output()));
    QProcess &child = program.process();
    const QByteArray lock = QFile::encodeName(program.iniPath() + QStringLiteral(".lock"));
    QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    const auto unblock = qScopeGuard([&lock] { ::unlink(lock.constData()); });
    // Set Zero takes only a position that was read.
    QVERIFY(program.click(readFocus));
    QThread::msleep(300);
    QVERIFY(program.click(setZero));
    const int held = holdReader(lock, 15000);
    QVERIFY2(held >= 0, "the window never opened the settings file's lock");
    auto release = qScopeGuard([held] { ::close(held); });
    const qsizetype before = program.loggedCalls().size();

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    QDeadlineTimer deadline(10000);
    while (!program.loggedCalls().mid(before).contains(QStringLiteral("Zelcor_FocuserOff")) && !deadline.hasExpired())
        QThread::msleep(1);
    const qint64 offAfterMs = sinceSignal.elapsed();
    QVERIFY2(program.loggedCalls().mid(before).contains(QStringLiteral("Zelcor_FocuserOff")),
             "the motor ran on while the window waited on the disk");
    qInfo("the motor went off %lld ms after SIGTERM, the window's thread still waiting", offAfterMs);
    // The window's thread was still held when the off came.
    QCOMPARE(child.state(), QProcess::Running);
    QStringList callsSince = program.loggedCalls().mid(before);
    callsSince.removeAll(QStringLiteral("Zelcor_MicPosition"));
    QCOMPARE(callsSince, QStringList{QStringLiteral("Zelcor_FocuserOff")});

    ::unlink(lock.constData());
    release.dismiss();
    ::close(held);
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    const QStringList calls = commandsOf(program);
    QCOMPARE(calls.mid(calls.lastIndexOf("Zelcor_FocuserReverse")), kRunThenSignalsOff + kStopAndClose);
}

QTEST_MAIN(ShutdownSignalTest)
#include "test_shutdown_signal.moc"
