// One program at a time on the adapter: a second program (another window, the
// INDI driver, the benchmark: all take the same lock) is refused before it
// opens the adapter and told who holds it, whatever either one's runtime
// folder (unset, or removed and made again); the lock goes with its holder,
// even one that is killed. A window without XDG_RUNTIME_DIR opens the
// adapter.
#include "focuser/Focuser.h"
#include "support/ProgramRun.h"
#include "support/SimulatorLibrary.h"
#include "support/WindowFixture.h"
#include "window/form/Controls.h"

#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kLoadFailed =
    QStringLiteral("Error initializing the Zelcor adapter! Make sure it is connected and try again");
const QString kConnectFailed =
    QStringLiteral("Error connecting to Zelcor adapter! Make sure it is connected and try again");

enum class Runtime { Own, Unset, MadeAgain };
int countOf(const QStringList &calls, const QString &name)
{
    return int(calls.filter(name).size());
}
} // namespace
Q_DECLARE_METATYPE(Runtime)

class AdapterLockTest : public QObject {
    Q_OBJECT
private slots:
    void aSecondProgramIsRefusedUntilTheFirstIsKilled_data();
    void aSecondProgramIsRefusedUntilTheFirstIsKilled();
    void theCoreIsRefusedWhileTheWindowHasTheAdapter();
    void theWindowLetsGoOfTheAdapterWhenItCloses();
};

void AdapterLockTest::aSecondProgramIsRefusedUntilTheFirstIsKilled_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addRow("each its own runtime folder") << Runtime::Own;
    QTest::addRow("the first without XDG_RUNTIME_DIR") << Runtime::Unset;
    QTest::addRow("the runtime folder removed and made again") << Runtime::MadeAgain;
}

void AdapterLockTest::aSecondProgramIsRefusedUntilTheFirstIsKilled()
{
    QFETCH(Runtime, runtime);
    ProgramRun first;
    if (!first.problem().isEmpty())
        QSKIP(qPrintable(first.problem()));
    // The lock this test's own window takes (the test hook's name for it).
    first.setEnvironment(QStringLiteral("NELVARIS_ADAPTER_LOCK"), qEnvironmentVariable("NELVARIS_ADAPTER_LOCK"));
    QTemporaryDir shared;
    const QString folder = shared.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(folder));
    if (runtime == Runtime::Unset)
        first.removeEnvironment(QStringLiteral("XDG_RUNTIME_DIR"));
    else if (runtime == Runtime::MadeAgain)
        first.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    QVERIFY2(first.start(), qPrintable(first.output()));
    QCOMPARE(countOf(first.loggedCalls(), QStringLiteral("Zelcor_Open")), 1);
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&ownRuntime] { qputenv("XDG_RUNTIME_DIR", ownRuntime); });
    if (runtime == Runtime::MadeAgain) {
        // A logout without linger: the folder goes, and comes back empty.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkdir(folder));
        qputenv("XDG_RUNTIME_DIR", folder.toUtf8());
    }
    const QString holder =
        QStringLiteral("The adapter is in use by nelvaris, process %1.").arg(first.process().processId());

    WindowFixture f;
    f.open();
    QCOMPARE(f.messageTexts(), QStringList{kLoadFailed + QLatin1Char('\n') + holder});
    QCOMPARE(countOf(f.fake().calls(), QStringLiteral("Zelcor_Open")), 0);
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(0));

    f.clearMessages();
    f.ui().cmdConnectIF->click();
    QCOMPARE(f.messageTexts(), QStringList{kConnectFailed + QLatin1Char('\n') + holder});
    QCOMPARE(countOf(f.fake().calls(), QStringLiteral("Zelcor_Open")), 0);

    // A crash: the kernel lets go of the lock with the process.
    first.process().kill();
    QVERIFY(first.process().waitForFinished());
    f.clearMessages();
    f.ui().cmdConnectIF->click();
    QCOMPARE(f.messageTexts(), QStringList{QStringLiteral("Zelcor adapter found!")});
    QCOMPARE(countOf(f.fake().calls(), QStringLiteral("Zelcor_Open")), 1);
    QVERIFY(f.state().ZelcorConnected != 0);
}

void AdapterLockTest::theCoreIsRefusedWhileTheWindowHasTheAdapter()
{
    SimulatorLibrary sim;
    QVERIFY2(sim.isLoaded(), qPrintable(sim.errorString()));
    WindowFixture f;
    f.open();
    QVERIFY(f.messages().isEmpty());

    focuser::Focuser core;
    QVERIFY(!core.open(sim.path().toStdString()));
    QCOMPARE(QString::fromStdString(core.lastError()),
             QStringLiteral("the adapter is in use by test_adapterlock, process %1")
                 .arg(QCoreApplication::applicationPid()));
}

void AdapterLockTest::theWindowLetsGoOfTheAdapterWhenItCloses()
{
    SimulatorLibrary sim;
    QVERIFY2(sim.isLoaded(), qPrintable(sim.errorString()));
    WindowFixture f;
    f.open();
    f.close();
    QVERIFY(f.processEnded());

    focuser::Focuser core;
    QVERIFY2(core.open(sim.path().toStdString()), core.lastError().c_str());
    // Two cores in one program are two users of the adapter as well.
    focuser::Focuser second;
    QVERIFY(!second.open(sim.path().toStdString()));
    QVERIFY(QString::fromStdString(second.lastError())
                .startsWith(QStringLiteral("the adapter is in use by test_adapterlock")));
    core.close();
    QVERIFY2(second.open(sim.path().toStdString()), second.lastError().c_str());
}

QTEST_MAIN(AdapterLockTest)
#include "test_adapterlock.moc"
