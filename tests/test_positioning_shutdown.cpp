// Closing the window while a go-to or a calibration waits: the shut-down runs
// at once from inside the wait, ends the core's operation and the process
// ends there, so the operation never goes on. The program itself runs in a child process (this test's own
// executable, with the real end of the process), against the simulated
// focuser, whose call log shows the last adapter calls that were made.

#include "adapter/ZelcorBinding.h"
#include "support/SimulatorLibrary.h"
#include "support/TrueModel.h"
#include "window/app/OrvaneFocus.h"
#include "window/form/Message.h"
#include "window/settings/Keys.h"
#include "window/settings/SettingsStore.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {
// Set in the child's environment: what it runs, and where its files go.
const char *const kScenario = "NELVARIS_TEST_SHUTDOWN_SCENARIO";
const char *const kIniFile = "NELVARIS_TEST_SHUTDOWN_INI";
const char *const kCloseAfterMs = "NELVARIS_TEST_SHUTDOWN_CLOSE_MS";
const char *const kResumed = "operation resumed after the close";

// The child: a window on the simulated focuser that starts the operation and
// is closed while it waits. Reaching the end means the operation resumed.
int runScenario(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setMessageSink(
        [](const QString &text, const QString &) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    const bool gotoScenario = qEnvironmentVariable(kScenario) == QLatin1String("goto");
    SettingsStore store(qEnvironmentVariable(kIniFile));
    if (gotoScenario) {
        // A model at hand, so that the go-to runs at once; far away.
        SimulatorLibrary sim;
        store.write(keys::MotionModel, trueModelText(sim));
        store.write(keys::setpoint(1), QStringLiteral("8.0000"));
    }
    ZelcorBinding binding(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    OrvaneFocus window(binding, store);
    QTimer::singleShot(qEnvironmentVariableIntValue(kCloseAfterMs), &window, [&window] { window.close(); });
    if (gotoScenario)
        window.positioning().GotoPos();
    else
        window.positioning().cmdCalibrate_Click();
    std::printf("%s\n", kResumed);
    return 3;
}

// The function names of the simulated adapter's call log, in order.
QStringList loggedCalls(const QString &path)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            names << QString::fromLatin1(fields.at(1));
    }
    return names;
}
} // namespace

class TestPositioningShutdown : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowEndsTheProcessInsideTheWait_data();
    void closingTheWindowEndsTheProcessInsideTheWait();
};

void TestPositioningShutdown::closingTheWindowEndsTheProcessInsideTheWait_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("closeAfterMs");
    QTest::newRow("during a go-to") << QStringLiteral("goto") << 300;
    QTest::newRow("during a calibration") << QStringLiteral("calibration") << 900;
}

void TestPositioningShutdown::closingTheWindowEndsTheProcessInsideTheWait()
{
    QFETCH(QString, scenario);
    QFETCH(int, closeAfterMs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("Nelvar.ini"));
    const QString log = dir.filePath(QStringLiteral("adapter.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kScenario), scenario);
    env.insert(QString::fromLatin1(kIniFile), ini);
    env.insert(QString::fromLatin1(kCloseAfterMs), QString::number(closeAfterMs));
    env.insert(QStringLiteral("ZELCOR_SIM_LOG"), log);
    env.insert(QStringLiteral("ZELCOR_SIM_STATE"), dir.filePath(QStringLiteral("sim.state")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(!child.readAllStandardOutput().contains(kResumed), "the operation went on after the close");
    // The motor had run; it was switched off after its last start, and the
    // shut-down ended with the final off, the LED red and the close.
    const QStringList calls = loggedCalls(log);
    const qsizetype lastStart = std::max(calls.lastIndexOf(QStringLiteral("Zelcor_FocuserForward")),
                                         calls.lastIndexOf(QStringLiteral("Zelcor_FocuserReverse")));
    QVERIFY(lastStart >= 0);
    QVERIFY(calls.indexOf(QStringLiteral("Zelcor_FocuserOff"), lastStart) > lastStart);
    QCOMPARE(calls.mid(calls.size() - 3), (QStringList{"Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"}));
    // The settings were written on the way out.
    QSettings stored(ini, QSettings::IniFormat);
    QVERIFY(stored.contains(QStringLiteral("User/PollTime")));
    QVERIFY(stored.contains(QStringLiteral("User/PulseTime")));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kScenario))
        return runScenario(argc, argv);
    QApplication app(argc, argv);
    TestPositioningShutdown test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_positioning_shutdown.moc"
