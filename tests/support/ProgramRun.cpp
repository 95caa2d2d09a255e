/*
 * Runs the real program as a child process in a scratch folder and drives it from a test. The
 * constructor writes a 1280 by 1024 offscreen screen configuration and points the child at it and
 * at the injected mouse plugin. It also merges the child's output channels and stores a window
 * position of 0,0 in the settings file. problem() should be empty before start(), which launches
 * with --simulate and waits for the PWM frequency call in the simulator's log. loggedCalls() and
 * waitForCall() re-read that log on every check, while controlsOnScreen() measures click points on
 * a window built in the test process.
 */
#include "support/ProgramRun.h"

#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace {
QString executable()
{
    // Empty when the variable is unset, and QFile::exists of an empty path is false, so problem()
    // reports it first.
    return qEnvironmentVariable("NELVARIS_EXECUTABLE");
}
} // namespace

ProgramRun::ProgramRun()
{
    // A screen wide enough for the whole window (the offscreen platform's
    // own is 800 pixels wide, less than the window): every control can be
    // clicked. The window's controls sit where they do on any screen.
    const QString screen = child_.filePath(QStringLiteral("screen.json"));
    QFile config(screen);
    if (config.open(QIODevice::WriteOnly))
        config.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 1024,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    // The platform takes its options after a colon, here the path of the screen file just written.
    child_.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screen);
    child_.setEnvironment(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), mouse_.pluginArgument());
    process().setProcessChannelMode(QProcess::MergedChannels);
    // Left and Top at 0 put the window at the screen's top left, the same place controlsOnScreen()
    // lays its window out.
    preset(QStringLiteral("Left"), QStringLiteral("0"));
    preset(QStringLiteral("Top"), QStringLiteral("0"));
}

QString ProgramRun::problem() const
{
    if (!QFile::exists(executable()))
        return QStringLiteral("NELVARIS_EXECUTABLE names no program");
    if (!child_.isValid())
        return QStringLiteral("no scratch folder");
    if (!mouse_.isValid())
        return QStringLiteral("no FIFO under /dev/shm for the injected mouse");
    return {};
}

QString ProgramRun::iniPath() const
{
    return child_.filePath(QStringLiteral("config/Nelvar/Nelvar.ini"));
}

void ProgramRun::preset(const QString &key, const QString &text)
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    // Stored under the User group, so preset("Left", "0") writes User/Left=0; QSettings writes the
    // file when `ini` is destroyed at the end of this call.
    ini.setValue(QStringLiteral("User/") + key, text);
}

void ProgramRun::setEnvironment(const QString &name, const QString &value)
{
    child_.setEnvironment(name, value);
}

void ProgramRun::removeEnvironment(const QString &name)
{
    child_.removeEnvironment(name);
}

bool ProgramRun::start()
{
    child_.start(executable(), {QStringLiteral("--simulate")});
    // Both waits must succeed: the process must start, then the simulator must log Zelcor_PWMFreq
    // at least once within waitForCall's default 15000 ms.
    return process().waitForStarted() && waitForCall(QStringLiteral("Zelcor_PWMFreq"));
}

QStringList ProgramRun::loggedCalls() const
{
    QFile log(child_.simLogPath());
    QStringList names;
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    while (!log.atEnd())
        names << QString::fromUtf8(log.readLine()).simplified().section(QLatin1Char(' '), 1, 1);
    return names;
}

bool ProgramRun::waitForCall(const QString &name, int count, int timeoutMs) const
{
    // qWaitFor processes events between checks and each check re-reads the whole log; false once
    // timeoutMs passes without `count` entries.
    return QTest::qWaitFor([&] { return loggedCalls().count(name) >= count; }, timeoutMs);
}

QString ProgramRun::output()
{
    // Holds stdout and stderr together, since the constructor merged the channels.
    return QString::fromLocal8Bit(process().readAll());
}

QHash<QString, QPoint> controlsOnScreen(const QStringList &objectNames)
{
    // A window in this process, not the child, given the same 0,0 presets so both sit at the same
    // corner of the screen.
    WindowFixture f;
    f.preset(QStringLiteral("Left"), QStringLiteral("0"));
    f.preset(QStringLiteral("Top"), QStringLiteral("0"));
    QHash<QString, QPoint> points;
    if (!f.openShown())
        return points;
    OrvaneFocus &w = f.window();
    for (const QString &name : objectNames) {
        auto *control = w.findChild<QWidget *>(name);
        // A name with no matching widget is simply absent from the result.
        if (!control)
            continue;
        QRect target = control->rect();
        // For a check box the style's indicator rectangle replaces the whole widget, so the point
        // lands on the box and not on its label.
        if (auto *check = qobject_cast<QCheckBox *>(control)) {
            QStyleOptionButton option;
            option.initFrom(check);
            target = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        }
        points.insert(name, control->mapToGlobal(target.center()));
    }
    return points;
}
