// The motor is never left running by the program going away. Closing the
// window switches it off whatever started it; so does every signal whose
// default action would end the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM) sent to the real executable running against the simulated focuser, after
// "Fwd Full" was pressed in it with a real (injected) mouse click. The
// simulator's call log shows what reached the adapter; the settings file
// shows that everything was stored.
#include "app/Controls.h"
#include "app/Style.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QStringList kStopAndClose = {"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"};

// A mouse for the child program: a FIFO that Qt's evdevmouse input plugin
// reads as if it were a mouse device (the plugin only takes paths under
// /dev/). Nothing in the program knows about it; Qt itself loads the plugin
// from QT_QPA_GENERIC_PLUGINS.
class InjectedMouse {
public:
    InjectedMouse() : dir_(QStringLiteral("/dev/shm/nelvaris-mouse-XXXXXX"))
    {
        const QByteArray path = devicePath().toLocal8Bit();
        // Read and write: the FIFO always has a writer, so the program never
        // sees an end of file however the test goes.
        if (dir_.isValid() && ::mkfifo(path.constData(), 0600) == 0)
            fd_ = ::open(path.constData(), O_RDWR | O_NONBLOCK);
    }
    ~InjectedMouse()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool isValid() const { return fd_ >= 0; }
    QString devicePath() const { return dir_.filePath(QStringLiteral("mouse")); }
    // Every report is delivered as it comes: the plugin would otherwise merge
    // the moves before the click with the first one, which it drops.
    QString pluginArgument() const { return QStringLiteral("evdevmouse:%1:nocompress").arg(devicePath()); }

    // A left click at a point of the screen.
    bool clickAt(QPoint point)
    {
        // The plugin moves relatively from the screen's top left corner and
        // drops the first motion it sees; a large move to the corner absorbs that.
        return report({{EV_REL, REL_X, -100000}, {EV_REL, REL_Y, -100000}})
            && report({{EV_REL, REL_X, point.x()}, {EV_REL, REL_Y, point.y()}})
            && report({{EV_KEY, BTN_LEFT, 1}}) && report({{EV_KEY, BTN_LEFT, 0}});
    }

private:
    struct Change {
        unsigned short type;
        unsigned short code;
        int value;
    };

    bool report(std::initializer_list<Change> changes)
    {
        QByteArray bytes;
        auto append = [&bytes](Change c) {
            input_event event{};
            event.type = c.type;
            event.code = c.code;
            event.value = c.value;
            bytes.append(reinterpret_cast<const char *>(&event), sizeof event);
        };
        for (Change c : changes)
            append(c);
        append({EV_SYN, SYN_REPORT, 0});
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    QTemporaryDir dir_;
    int fd_ = -1;
};

// The adapter calls the simulator logged, by name, in order.
QStringList loggedCalls(const QString &logPath)
{
    QFile log(logPath);
    QStringList names;
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    while (!log.atEnd())
        names << QString::fromUtf8(log.readLine()).simplified().section(QLatin1Char(' '), 1, 1);
    return names;
}

// Where "Fwd Full" appears on the screen in a window placed at the top left
// corner, worked out from the same layout code that the program runs.
QPoint fwdFullOnScreen()
{
    WindowFixture f;
    f.preset("Left", "0");
    f.preset("Top", "0");
    OrvaneFocus &w = f.open();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return {};
    QPushButton *button = f.ui().cmdMotorReverse;
    return button->mapToGlobal(button->rect().center());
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
    OrvaneFocus &w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.fake().clearCalls();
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

    const QString executable = qEnvironmentVariable("NELVARIS_EXECUTABLE");
    QVERIFY2(QFile::exists(executable), "NELVARIS_EXECUTABLE names no program");
    const QPoint fwdFull = fwdFullOnScreen();
    QVERIFY(!fwdFull.isNull());

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString iniPath = scratch.filePath(QStringLiteral("config/Nelvar/Nelvar.ini"));
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("User/Left"), QStringLiteral("0"));
        ini.setValue(QStringLiteral("User/Top"), QStringLiteral("0"));
    }
    const QString logPath = scratch.filePath(QStringLiteral("adapter.log"));
    InjectedMouse mouse;
    QVERIFY2(mouse.isValid(), "no FIFO under /dev/shm for the injected mouse");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("ZELCOR_SIM_STATE"), scratch.filePath(QStringLiteral("sim.state")));
    env.insert(QStringLiteral("ZELCOR_SIM_LOG"), logPath);
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), mouse.pluginArgument());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(executable, {QStringLiteral("--simulate")});
    QVERIFY(child.waitForStarted());
    // A failed check leaves no program behind.
    const auto killChild = qScopeGuard([&child] {
        child.kill();
        child.waitForFinished();
    });

    // The Load step ends with the PWM frequency; then the window is shown and
    // its event loop reads the injected click.
    QTRY_VERIFY_WITH_TIMEOUT(loggedCalls(logPath).contains("Zelcor_PWMFreq"), 15000);
    QVERIFY(mouse.clickAt(fwdFull));
    QTRY_VERIFY2_WITH_TIMEOUT(loggedCalls(logPath).contains("Zelcor_LEDGreen"),
                              qPrintable("the click on Fwd Full did not reach the program (Qt's evdevmouse "
                                         "input plugin, part of libqt6gui6, is needed): "
                                         + QString::fromLocal8Bit(child.readAll())),
                              15000);

    QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
    if (ignored) {
        QVERIFY(!child.waitForFinished(300));
        QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
    }
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QStringList calls = loggedCalls(logPath);
    const qsizetype run = calls.indexOf("Zelcor_FocuserReverse");
    QVERIFY2(run >= 0, qPrintable(calls.join(' ')));
    const QStringList expected = QStringList{"Zelcor_FocuserReverse", "Zelcor_LEDGreen"} + kStopAndClose;
    QCOMPARE(calls.mid(run), expected);

    QSettings ini(iniPath, QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("User/MotorSpeed")).toString(), QStringLiteral("255"));
    QCOMPARE(ini.value(QStringLiteral("User/PulseTime")).toString(), QStringLiteral("1000"));
    QCOMPARE(ini.value(QStringLiteral("User/PWMFreq")).toString(), QStringLiteral("16x"));
    QCOMPARE(ini.value(QStringLiteral("User/PollTime")).toString(), QStringLiteral("1000"));
}

QTEST_MAIN(ShutdownSignalTest)
#include "test_shutdown_signal.moc"
