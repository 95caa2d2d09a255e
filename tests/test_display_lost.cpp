// The window's display goes away while the motor runs - the X server ends, as
// a dropped remote session's does: Qt ends the process with exit(), and the
// motor is switched off, the adapter closed and the settings stored before
// it ends, with the exit status Qt gave. The real program runs against the
// simulated focuser on an X server of the test's own (Xvfb), clicked with
// xdotool; without Xvfb or xdotool the test is skipped (exit 77).
#include "support/ProgramRun.h"
#include "window/form/Style.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {
// An X server on a display number it chose itself, for as long as the
// object lives (or until it is killed).
class FakeDisplay {
public:
    FakeDisplay()
    {
        // -displayfd 1: the server writes the display it took to standard
        // output once it accepts connections.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-dpi"),
                       QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        while (server_.waitForReadyRead(10000)) {
            display_ += QString::fromLatin1(server_.readAllStandardOutput());
            if (display_.endsWith(QLatin1Char('\n')))
                break;
        }
        display_ = QLatin1Char(':') + display_.trimmed();
    }
    ~FakeDisplay() { vanish(); }
    bool isValid() const { return display_.size() > 1; }
    QString name() const { return display_; }
    void vanish()
    {
        server_.kill();
        server_.waitForFinished();
    }

private:
    QProcess server_;
    QString display_;
};

bool clickOn(const QString &display, QPoint point)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                   QStringLiteral("click"), QStringLiteral("1")});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}
} // namespace

class DisplayLostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theMotorIsOffWhenTheDisplayGoes();
};

void DisplayLostTest::initTestCase()
{
    // The program's own look, so the layout matches the child's to the pixel.
    applyProgramStyle(*qApp);
}

void DisplayLostTest::theMotorIsOffWhenTheDisplayGoes()
{
    const QPoint fwdFull =
        controlsOnScreen({QStringLiteral("cmdMotorReverse")}).value(QStringLiteral("cmdMotorReverse"));
    QVERIFY(!fwdFull.isNull());
    FakeDisplay display;
    QVERIFY2(display.isValid(), "Xvfb did not start");
    ProgramRun program;
    QVERIFY2(program.problem().isEmpty(), qPrintable(program.problem()));
    program.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setEnvironment(QStringLiteral("DISPLAY"), display.name());
    program.removeEnvironment(QStringLiteral("WAYLAND_DISPLAY"));
    program.removeEnvironment(QStringLiteral("QT_QPA_GENERIC_PLUGINS"));
    program.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
    QVERIFY2(program.start(), qPrintable(program.output()));
    // The window maps shortly after its Load step; a click before then
    // falls on the bare screen.
    bool running = false;
    for (int attempt = 0; attempt < 20 && !running; ++attempt) {
        QVERIFY(clickOn(display.name(), fwdFull));
        running = program.waitForCall(QStringLiteral("Zelcor_LEDGreen"), 1, 500);
    }
    QVERIFY2(running, qPrintable("Fwd Full did not start the motor: " + program.output()));

    display.vanish();

    QProcess &child = program.process();
    QVERIFY(child.waitForFinished(15000));
    // Qt's own end: exit(1), "The X11 connection broke".
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    const QStringList calls = program.loggedCalls();
    QCOMPARE(calls.mid(calls.lastIndexOf(QStringLiteral("Zelcor_FocuserReverse"))),
             (QStringList{"Zelcor_FocuserReverse", "Zelcor_LEDGreen", "Zelcor_FocuserOff", "Zelcor_FocuserOff",
                          "Zelcor_LEDRed", "Zelcor_Close"}));
    QSettings ini(program.iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("User/MotorSpeed")).toString(), QStringLiteral("255"));
    QCOMPARE(ini.value(QStringLiteral("User/PWMFreq")).toString(), QStringLiteral("16x"));
}

int main(int argc, char *argv[])
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        qInfo("skipped: Xvfb and xdotool are needed (scripts/setup.sh tests)");
        return 77;
    }
    QApplication app(argc, argv);
    DisplayLostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_display_lost.moc"
