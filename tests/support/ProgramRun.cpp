#include "support/ProgramRun.h"

#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <sys/resource.h>

namespace {
QString executable()
{
    return qEnvironmentVariable("NELVARIS_EXECUTABLE");
}
} // namespace

ProgramRun::ProgramRun() : environment_(QProcessEnvironment::systemEnvironment())
{
    // A screen wide enough for the whole window (the offscreen platform's
    // own is 800 pixels wide, less than the window): every control can be
    // clicked. The window's controls sit where they do on any screen.
    const QString screen = scratch_.filePath(QStringLiteral("screen.json"));
    QFile config(screen);
    if (config.open(QIODevice::WriteOnly))
        config.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1280, "height": 1024,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screen);
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch_.filePath(QStringLiteral("config")));
    environment_.insert(QStringLiteral("XDG_STATE_HOME"), scratch_.filePath(QStringLiteral("state")));
    // The adapter's lock: a run of its own unless the test shares it.
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch_.filePath(QStringLiteral("run")));
    environment_.insert(QStringLiteral("ZELCOR_SIM_STATE"), scratch_.filePath(QStringLiteral("sim.state")));
    environment_.insert(QStringLiteral("ZELCOR_SIM_LOG"), scratch_.filePath(QStringLiteral("adapter.log")));
    environment_.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), mouse_.pluginArgument());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    preset(QStringLiteral("Left"), QStringLiteral("0"));
    preset(QStringLiteral("Top"), QStringLiteral("0"));
}

ProgramRun::~ProgramRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

QString ProgramRun::problem() const
{
    if (!QFile::exists(executable()))
        return QStringLiteral("NELVARIS_EXECUTABLE names no program");
    if (!scratch_.isValid())
        return QStringLiteral("no scratch folder");
    if (!mouse_.isValid())
        return QStringLiteral("no FIFO under /dev/shm for the injected mouse");
    return {};
}

QString ProgramRun::iniPath() const
{
    return scratch_.filePath(QStringLiteral("config/Nelvar/Nelvar.ini"));
}

void ProgramRun::preset(const QString &key, const QString &text)
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("User/") + key, text);
}

void ProgramRun::setEnvironment(const QString &name, const QString &value)
{
    environment_.insert(name, value);
}

bool ProgramRun::start()
{
    process_.setProcessEnvironment(environment_);
    // The crashes some tests cause leave no core file behind.
    process_.setChildProcessModifier([] {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    process_.start(executable(), {QStringLiteral("--simulate")});
    return process_.waitForStarted() && waitForCall(QStringLiteral("Zelcor_PWMFreq"));
}

QStringList ProgramRun::loggedCalls() const
{
    QFile log(environment_.value(QStringLiteral("ZELCOR_SIM_LOG")));
    QStringList names;
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    while (!log.atEnd())
        names << QString::fromUtf8(log.readLine()).simplified().section(QLatin1Char(' '), 1, 1);
    return names;
}

bool ProgramRun::waitForCall(const QString &name, int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return loggedCalls().count(name) >= count; }, timeoutMs);
}

QString ProgramRun::output()
{
    return QString::fromLocal8Bit(process_.readAll());
}

QHash<QString, QPoint> controlsOnScreen(const QStringList &objectNames)
{
    WindowFixture f;
    f.preset(QStringLiteral("Left"), QStringLiteral("0"));
    f.preset(QStringLiteral("Top"), QStringLiteral("0"));
    QHash<QString, QPoint> points;
    if (!f.openShown())
        return points;
    OrvaneFocus &w = f.window();
    for (const QString &name : objectNames) {
        auto *control = w.findChild<QWidget *>(name);
        if (!control)
            continue;
        QRect target = control->rect();
        if (auto *check = qobject_cast<QCheckBox *>(control)) {
            QStyleOptionButton option;
            option.initFrom(check);
            target = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        }
        points.insert(name, control->mapToGlobal(target.center()));
    }
    return points;
}
