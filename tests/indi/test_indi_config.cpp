// INDI's configuration file holds settings, never commands: a file that asks
// to load a configuration (itself, or the .default file), to move, to run
// the motor for a time, to calibrate, to go to a preset or to connect starts
// nothing. The driver connects, stays alive, the simulator's log shows no
// motor start, one message names what was ignored, and the settings in the
// same file are still taken. A file that cannot be read changes nothing.
#include "DriverProcess.h"

#include <QFile>
#include <QTest>

namespace {
QByteArray numberEntry(const char *property, const char *member, double value)
{
    return QByteArray("<newNumberVector device='Nelvaris' name='") + property + "'><oneNumber name='" + member + "'>"
           + QByteArray::number(value) + "</oneNumber></newNumberVector>\n";
}

QByteArray switchEntry(const char *property, const char *member)
{
    return QByteArray("<newSwitchVector device='Nelvaris' name='") + property + "'><oneSwitch name='" + member
           + "'>On</oneSwitch></newSwitchVector>\n";
}

QByteArray configFile(const QByteArray &entries)
{
    return "<INDIDriver>\n" + entries + "</INDIDriver>\n";
}

// A setting the same file keeps, to show that the file was read.
const QByteArray kTolerance = numberEntry("POSITIONER_TOLERANCE", "TOLERANCE", 7);
const QByteArray kLoad = switchEntry("CONFIG_PROCESS", "CONFIG_LOAD");
const QByteArray kLoadDefault = switchEntry("CONFIG_PROCESS", "CONFIG_DEFAULT");
const QByteArray kTimedRun =
    switchEntry("FOCUS_MOTION", "FOCUS_OUTWARD") + numberEntry("FOCUS_TIMER", "FOCUS_TIMER_VALUE", 30000);
const QByteArray kAbsolute = numberEntry("ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION", 60000);
const QByteArray kRelative = numberEntry("REL_FOCUS_POSITION", "FOCUS_RELATIVE_POSITION", 5000);
const QByteArray kCalibrate = switchEntry("CALIBRATE", "CALIBRATE");
const QByteArray kPresetGoto = numberEntry("Presets", "PRESET_1", 70000) + switchEntry("Goto", "Preset 1");
const QByteArray kAbort = switchEntry("FOCUS_ABORT_MOTION", "ABORT");
const QByteArray kConnect = switchEntry("CONNECTION", "CONNECT");

} // namespace

class TestIndiConfig : public QObject {
    Q_OBJECT

private slots:
    void storedCommandsStartNothing_data();
    void storedCommandsStartNothing();
    void theDefaultFileIsReadAsSettingsToo();
    void anUnreadableFileChangesNothing();
};

void TestIndiConfig::storedCommandsStartNothing_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QStringList>("ignored");
    QTest::addRow("load itself") << kLoad << QStringList{"CONFIG_PROCESS"};
    QTest::addRow("timed run, then load itself")
        << kTimedRun + kLoad << QStringList{"FOCUS_MOTION", "FOCUS_TIMER", "CONFIG_PROCESS"};
    QTest::addRow("load the default file") << kLoadDefault << QStringList{"CONFIG_PROCESS"};
    QTest::addRow("move to a position") << kAbsolute << QStringList{"ABS_FOCUS_POSITION"};
    QTest::addRow("move by steps") << kRelative << QStringList{"REL_FOCUS_POSITION"};
    QTest::addRow("timed run") << kTimedRun << QStringList{"FOCUS_MOTION", "FOCUS_TIMER"};
    QTest::addRow("calibrate") << kCalibrate << QStringList{"CALIBRATE"};
    QTest::addRow("preset's Goto") << kPresetGoto << QStringList{"Goto"};
    QTest::addRow("abort and connect") << kAbort + kConnect << QStringList{"FOCUS_ABORT_MOTION", "CONNECTION"};
    QTest::addRow("all of them") << kAbsolute + kLoad + kRelative + kCalibrate + kLoadDefault + kPresetGoto + kTimedRun
                                 << QStringList{"ABS_FOCUS_POSITION", "CONFIG_PROCESS", "REL_FOCUS_POSITION",
                                                "CALIBRATE",          "Goto",           "FOCUS_MOTION",
                                                "FOCUS_TIMER"};
}

void TestIndiConfig::storedCommandsStartNothing()
{
    QFETCH(QByteArray, entries);
    QFETCH(QStringList, ignored);
    DriverProcess driver;
    QVERIFY(driver.useConfiguration(configFile(kTolerance + entries)));
    // The .default file would load the main one again, and that the default.
    QFile defaults(driver.configPath() + QStringLiteral(".default"));
    QVERIFY(defaults.open(QIODevice::WriteOnly) && defaults.write(configFile(kLoad + kLoadDefault + kTimedRun)) > 0);
    defaults.close();

    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    driver.readFor(700); // a stored run would have started by now
    QCOMPARE(driver.process().state(), QProcess::Running);
    QVERIFY2(motorRuns(driver.simCalls()).isEmpty(), "a stored command started the motor");
    QCOMPARE(driver.latest(QStringLiteral("POSITIONER_TOLERANCE"))->number(QStringLiteral("TOLERANCE")), 7.0);

    QStringList notes;
    for (const IndiMessage &m : driver.messages()) {
        if (m.text().contains(QLatin1String("Ignored in the configuration file")))
            notes << m.text();
    }
    QCOMPARE(notes.size(), 1);
    for (const QString &name : ignored)
        QVERIFY2(notes.first().contains(name), qPrintable(notes.first()));
    QVERIFY2(!notes.first().contains(QLatin1String("POSITIONER_TOLERANCE")), qPrintable(notes.first()));
}

// A client's "load the default configuration" reads the .default file, which
// holds settings only, whatever it says.
void TestIndiConfig::theDefaultFileIsReadAsSettingsToo()
{
    DriverProcess driver;
    QFile defaults(driver.configPath() + QStringLiteral(".default"));
    QVERIFY(driver.useConfiguration(configFile({})));
    QVERIFY(defaults.open(QIODevice::WriteOnly)
            && defaults.write(configFile(kTolerance + kLoadDefault + kLoad + kTimedRun + kAbsolute)) > 0);
    defaults.close();
    QVERIFY(driver.start() && driver.connectSimulated());

    const qsizetype from = driver.mark();
    driver.newSwitch(QStringLiteral("CONFIG_PROCESS"), QStringLiteral("CONFIG_DEFAULT"));
    const auto note = driver.waitFor(
        [](const IndiMessage &m) { return m.text().contains(QLatin1String("Ignored in the configuration file")); },
        from);
    QVERIFY(note);
    for (const char *name : {"CONFIG_PROCESS", "FOCUS_MOTION", "FOCUS_TIMER", "ABS_FOCUS_POSITION"})
        QVERIFY2(note->text().contains(QLatin1String(name)), qPrintable(note->text()));
    driver.readFor(700);
    QCOMPARE(driver.process().state(), QProcess::Running);
    QVERIFY2(motorRuns(driver.simCalls()).isEmpty(), "the default file started the motor");
    QCOMPARE(driver.latest(QStringLiteral("POSITIONER_TOLERANCE"))->number(QStringLiteral("TOLERANCE")), 7.0);
}

void TestIndiConfig::anUnreadableFileChangesNothing()
{
    DriverProcess driver;
    // Cut short in the middle of an entry.
    QVERIFY(driver.useConfiguration(configFile(kTolerance + kTimedRun).left(120)));
    QVERIFY(driver.start() && driver.connectSimulated());
    driver.readFor(300);
    QCOMPARE(driver.latest(QStringLiteral("POSITIONER_TOLERANCE"))->number(QStringLiteral("TOLERANCE")), 1.0);
    QVERIFY(motorRuns(driver.simCalls()).isEmpty());
    int notes = 0;
    for (const IndiMessage &m : driver.messages())
        notes += m.text().contains(QLatin1String("could not be read")) ? 1 : 0;
    QCOMPARE(notes, 1);
}

QTEST_GUILESS_MAIN(TestIndiConfig)
#include "test_indi_config.moc"
