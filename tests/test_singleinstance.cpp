// One copy at a time: a second start of the real program brings the running
// window to the front and ends at once, without a window, a dialog, an
// adapter call or a settings write; a running copy that does not answer (it
// is stopped here) gets the old refusal, again without a settings write.
#include "support/ProgramRun.h"
#include "window/app/SingleInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The same program again, in the first one's environment.
void startSecond(ProgramRun &first, QProcess &second)
{
    second.setProcessEnvironment(first.process().processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(qEnvironmentVariable("NELVARIS_EXECUTABLE"), {QStringLiteral("--simulate")});
}
} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void aSecondStartRaisesTheFirstAndEnds();
    void aFirstThatDoesNotAnswerGetsTheRefusal();
    void aKilledFirstLeavesNothingInTheWay();
    void eachSettingsFileHasItsOwnSocket();
    void withoutARuntimeFolderItsOwnIsMadePrivate();
};

void SingleInstanceTest::aSecondStartRaisesTheFirstAndEnds()
{
    ProgramRun first;
    QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
    first.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("nelvaris.instance.debug=true"));
    first.preset(QStringLiteral("NightVision"), QStringLiteral("1"));
    QVERIFY(first.start());
    const QByteArray before = contents(first.iniPath());

    QProcess second;
    startSecond(first, second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(second.readAll()), QString());

    QString said;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     said += first.output();
                     return said.contains(QStringLiteral("a later copy asked for the window"));
                 },
                 5000),
             qPrintable(said));
    QCOMPARE(contents(first.iniPath()), before);
    QCOMPARE(first.loggedCalls().count(QStringLiteral("Zelcor_Open")), 1);
    QCOMPARE(first.process().state(), QProcess::Running);
}

void SingleInstanceTest::aFirstThatDoesNotAnswerGetsTheRefusal()
{
    ProgramRun first;
    QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
    QVERIFY(first.start());
    const QByteArray before = contents(first.iniPath());
    const auto pid = first.process().processId();
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);

    QProcess second;
    startSecond(first, second);
    QString said;
    const bool refused = QTest::qWaitFor(
        [&] {
            said += QString::fromLocal8Bit(second.readAll());
            return said.contains(QStringLiteral("does not answer"));
        },
        10000);
    // Ended before anything is compared: the refusal waits for its OK.
    second.kill();
    second.waitForFinished();
    ::kill(pid_t(pid), SIGCONT);
    QVERIFY2(refused, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("process %1").arg(pid)), qPrintable(said));
    QCOMPARE(contents(first.iniPath()), before);
    QCOMPARE(first.loggedCalls().count(QStringLiteral("Zelcor_Open")), 1);
}

void SingleInstanceTest::aKilledFirstLeavesNothingInTheWay()
{
    // Its lock file and socket stay behind; the next start is a first copy.
    ProgramRun first;
    QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
    QVERIFY(first.start());
    first.process().kill();
    QVERIFY(first.process().waitForFinished());

    QProcess second;
    startSecond(first, second);
    const bool opened = first.waitForCall(QStringLiteral("Zelcor_PWMFreq"), 2);
    second.kill();
    second.waitForFinished();
    QVERIFY2(opened, qPrintable(QString::fromLocal8Bit(second.readAll())));
}

void SingleInstanceTest::eachSettingsFileHasItsOwnSocket()
{
    const QString a = SingleInstance::socketPath(QStringLiteral("/tmp/a/Nelvar.ini"));
    QCOMPARE(SingleInstance::socketPath(QStringLiteral("/tmp/a/../a/Nelvar.ini")), a);
    QVERIFY(SingleInstance::socketPath(QStringLiteral("/tmp/b/Nelvar.ini")) != a);
}

// Without XDG_RUNTIME_DIR the socket lies in the program's state folder,
// made for the user alone (a folder others could enter would let them in).
void SingleInstanceTest::withoutARuntimeFolderItsOwnIsMadePrivate()
{
    QTemporaryDir scratch;
    const QString state = scratch.filePath(QStringLiteral("state"));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_STATE_HOME", stateHome);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", state.toUtf8());
    const QString settings = scratch.filePath(QStringLiteral("Nelvar.ini"));
    SingleInstance instance(settings);
    QCOMPARE(instance.claim(0), SingleInstance::Claim::First);
    const QString folder = state + QStringLiteral("/nelvaris");
    QCOMPARE(QFileInfo(SingleInstance::socketPath(settings)).absolutePath(), folder);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
}

QTEST_MAIN(SingleInstanceTest)
#include "test_singleinstance.moc"
