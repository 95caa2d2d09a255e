// The driver's small surfaces: its own --help and --version, advice on
// standard error that names what the driver offers (not the window's
// options), one label per property, and the window's PWM frequency (16x)
// as the default.
#include "DriverProcess.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Each slot runs the driver as a child process: the first two directly through QProcess, with one
// argument or a trimmed environment, and the last two through DriverProcess after
// connectSimulated().
class TestIndiSurfaces : public QObject {
    Q_OBJECT

private slots:
    // A failing check here stops every slot, so a missing executable shows as one clear failure
    // rather than many unrelated ones.
    void initTestCase() { QVERIFY(QFile::exists(DriverProcess::executable())); }
    void ownHelpAndVersion_data();
    void ownHelpAndVersion();
    void missingLibraryAdviceNamesTheDriversOwnControls();
    void everyPropertyHasALabelOfItsOwn();
    void pwmFrequencyDefaultsTo16x();
};

// The --help row matches the whole first line, newline included, while the --version row matches
// only the program name and a space, which leaves the version text itself free.
void TestIndiSurfaces::ownHelpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("starts");
    QTest::newRow("--help") << QStringLiteral("--help") << QStringLiteral("Usage: indi_nelvaris_focus\n");
    QTest::newRow("--version") << QStringLiteral("--version") << QStringLiteral("indi_nelvaris_focus ");
}

// Both options must end normally with exit code 0 within ten seconds, and neither output may name
// --simulate; only --help must also name SIMULATION and NELVARIS_ADAPTER.
void TestIndiSurfaces::ownHelpAndVersion()
{
    QFETCH(QString, option);
    QFETCH(QString, starts);
    QProcess driver;
    driver.start(DriverProcess::executable(), {option});
    QVERIFY(driver.waitForFinished(10000));
    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.exitCode(), 0);
    const QString out = QString::fromUtf8(driver.readAllStandardOutput());
    QVERIFY2(out.startsWith(starts), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("--simulate")), qPrintable(out));
    if (option == QLatin1String("--help"))
        QVERIFY2(out.contains(QStringLiteral("SIMULATION")) && out.contains(QStringLiteral("NELVARIS_ADAPTER")),
                 qPrintable(out));
}

void TestIndiSurfaces::missingLibraryAdviceNamesTheDriversOwnControls()
{
    // HOME and XDG_RUNTIME_DIR point into a fresh temporary folder, and NELVARIS_ADAPTER and
    // LD_LIBRARY_PATH are removed, so the user's own settings and library paths play no part in
    // the library search.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.remove(QStringLiteral("NELVARIS_ADAPTER"));
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    QProcess driver;
    driver.setProcessEnvironment(environment);
    driver.start(DriverProcess::executable(), {});
    QVERIFY(driver.waitForStarted());
    // One getProperties request and then the end of standard input, so the driver has a request to
    // answer and the wait for it to finish can succeed.
    driver.write("<getProperties version=\"1.7\"/>\n");
    driver.closeWriteChannel();
    QVERIFY(driver.waitForFinished(10000));
    const QString err = QString::fromUtf8(driver.readAllStandardError());
    // The advice appears only when the library search fails, so a machine with a library installed
    // has nothing to check and skips.
    if (!err.contains(QStringLiteral("was not found")))
        QSKIP("an adapter library is installed on this machine");
    QVERIFY2(err.contains(QStringLiteral("SIMULATION")) && err.contains(QStringLiteral("NELVARIS_ADAPTER")),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("--simulate")) && !err.contains(QStringLiteral("--adapter")),
             qPrintable(err));
}

void TestIndiSurfaces::everyPropertyHasALabelOfItsOwn()
{
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    QHash<QString, QString> labels; // property name -> label, latest definition
    // Each definition overwrites the label stored for its name, so a property defined twice counts
    // once, with its latest label.
    for (const IndiMessage &m : driver.messages()) {
        if (m.isDefinition())
            labels.insert(m.name(), m.attributes.value(QStringLiteral("label")));
    }
    // More than 20 names guards against the check below passing on a nearly empty list.
    QVERIFY(labels.size() > 20);
    QHash<QString, QString> owner;
    QStringList shared;
    // Owner maps each label to the last name seen with it; if A and B both carry "Speed", the
    // second one found adds "Speed: A and B". Three names that share one label give two entries.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        if (owner.contains(it.value()))
            shared << QStringLiteral("%1: %2 and %3").arg(it.value(), owner.value(it.value()), it.key());
        owner.insert(it.value(), it.key());
    }
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QStringLiteral("; "))));
}

void TestIndiSurfaces::pwmFrequencyDefaultsTo16x()
{
    DriverProcess driver;
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    const std::optional<IndiMessage> pwm = driver.latest(QStringLiteral("PWM_FREQUENCY"));
    QVERIFY(pwm);
    QCOMPARE(pwm->onSwitch(), QStringLiteral("PWM_16X"));
    int code = -1;
    // Only the last Zelcor_PWMFreq call counts; its argument, or -1 when it has none, must be 3.
    for (const SimCall &call : driver.simCalls()) {
        if (call.name == QLatin1String("Zelcor_PWMFreq"))
            code = call.argument.value_or(-1);
    }
    QCOMPARE(code, 3);
}

QTEST_MAIN(TestIndiSurfaces)
#include "test_indi_surfaces.moc"
