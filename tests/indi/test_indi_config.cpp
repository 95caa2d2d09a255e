// INDI's configuration file holds settings, never commands: a file that asks
// to load a configuration (itself, or the .default file), to move, to run
// the motor for a time, to calibrate, to go to a preset or to connect starts
// nothing. The driver connects, stays alive, the simulator's log shows no
// motor start, one message names what was ignored, and the settings in the
// same file are still taken. A file that cannot be read changes nothing.
#include "DriverProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr int kGoalMs = 20;

void setTolerance(DriverProcess &driver, double steps)
{
    driver.newNumber(QStringLiteral("POSITIONER_TOLERANCE"), {{QStringLiteral("TOLERANCE"), steps}});
}

// What the driver writes into the FIFO at `path`, read without ever
// blocking the test, up to timeoutMs.
QByteArray drainFifo(const QString &path, int timeoutMs)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray text;
    QElapsedTimer waited;
    waited.start();
    bool writerSeen = false;
    while (waited.elapsed() < timeoutMs) {
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 50);
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, n);
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break; // the writer closed it
        }
    }
    ::close(fd);
    return text;
}
} // namespace

class TestIndiConfig : public QObject {
    Q_OBJECT

private slots:
    void storedCommandsStartNothing_data();
    void storedCommandsStartNothing();
    void theDefaultFileIsReadAsSettingsToo();
    void anUnreadableFileChangesNothing();
    void abortIsNotDelayedByASlowSave();
    void unkeptSettingsAreTold_data();
    void unkeptSettingsAreTold();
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

// The configuration file is slow to open (a FIFO nobody reads yet) while a
// kept setting is changed during a timed run: the ABORT after it switches
// the motor off within 20 ms all the same, and the setting is written once
// the file opens.
void TestIndiConfig::abortIsNotDelayedByASlowSave()
{
    DriverProcess driver;
    QVERIFY(driver.useConfiguration(configFile({})));
    QVERIFY(driver.start() && driver.connectSimulated());
    QVERIFY(QFile::remove(driver.configPath()));
    QCOMPARE(::mkfifo(QFile::encodeName(driver.configPath()).constData(), 0600), 0);

    driver.newSwitch(QStringLiteral("FOCUS_MOTION"), QStringLiteral("FOCUS_OUTWARD"));
    driver.newNumber(QStringLiteral("FOCUS_TIMER"), {{QStringLiteral("FOCUS_TIMER_VALUE"), 30000}});
    QVERIFY(driver.waitForMotorOn());
    QElapsedTimer sinceOn;
    sinceOn.start();
    setTolerance(driver, 9);
    driver.readFor(200); // the save is under way, waiting for the file
    const qint64 beforeAbortNs = sinceOn.nsecsElapsed();
    driver.newSwitch(QStringLiteral("FOCUS_ABORT_MOTION"), QStringLiteral("ABORT"));
    QTRY_VERIFY_WITH_TIMEOUT((driver.poll(20), endsWithMotorOff(driver.simCalls())), 3000);
    const MotorRun run = motorRuns(driver.simCalls()).last();
    const double offMs = *run.offMs - run.onMs - beforeAbortNs / 1e6;
    QVERIFY2(offMs <= kGoalMs, qPrintable(QStringLiteral("the motor stopped %1 ms after the abort").arg(offMs)));

    const QByteArray written = drainFifo(driver.configPath(), 5000);
    QVERIFY2(written.contains("POSITIONER_TOLERANCE"), written.constData());
    QVERIFY(written.contains("</INDIDriver>"));
}

void TestIndiConfig::unkeptSettingsAreTold_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("written");
    QTest::newRow("a file that takes them") << QString() << true;
    QTest::newRow("the file is a folder") << QStringLiteral("folder") << false;
    QTest::newRow("a full disk") << QStringLiteral("full") << false;
    QTest::newRow("a read-only folder") << QStringLiteral("read-only") << false;
}

// A setting that cannot be written is in use all the same, and told once
// however often it changes.
void TestIndiConfig::unkeptSettingsAreTold()
{
    QFETCH(QString, fault);
    QFETCH(bool, written);
    if (fault == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("a read-only folder is no obstacle to root");
    DriverProcess driver;
    QVERIFY(driver.useConfiguration(configFile({})));
    QVERIFY(driver.start() && driver.connectSimulated());
    const QString path = driver.configPath();
    const QString folder = QFileInfo(path).path();
    if (fault == QLatin1String("folder"))
        QVERIFY(QFile::remove(path) && QDir().mkpath(path));
    if (fault == QLatin1String("full"))
        QVERIFY(QFile::remove(path) && QFile::link(QStringLiteral("/dev/full"), path));
    if (fault == QLatin1String("read-only"))
        QVERIFY(QFile::remove(path) && QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    const qsizetype from = driver.mark();
    for (const double steps : {5.0, 6.0, 8.0}) {
        const qsizetype sent = driver.mark();
        setTolerance(driver, steps);
        QVERIFY(driver.waitFor(
            [steps](const IndiMessage &m) {
                return m.name() == QLatin1String("POSITIONER_TOLERANCE")
                       && m.number(QStringLiteral("TOLERANCE")) == steps;
            },
            sent));
    }
    driver.readFor(500);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(driver.latest(QStringLiteral("POSITIONER_TOLERANCE"))->number(QStringLiteral("TOLERANCE")), 8.0);
    int told = 0;
    for (const IndiMessage &m : driver.messages().mid(from))
        told += m.text().contains(QLatin1String("were not kept"));
    QCOMPARE(told, written ? 0 : 1);
    if (written) {
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        static const QRegularExpression tolerance(QStringLiteral("name=[\"']TOLERANCE[\"']>\\s*8\\s*<"));
        QVERIFY(tolerance.match(QString::fromUtf8(kept.readAll())).hasMatch());
    }
}

QTEST_GUILESS_MAIN(TestIndiConfig)
#include "test_indi_config.moc"
