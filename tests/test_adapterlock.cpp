// One program at a time on the adapter: a second program (another window, the
// INDI driver, the benchmark: all take the same lock) is refused before it
// opens the adapter and told who holds it; the lock goes with its holder,
// even one that is killed.
#include "focuser/Focuser.h"
#include "support/ProgramRun.h"
#include "support/SimulatorLibrary.h"
#include "support/WindowFixture.h"
#include "window/form/Controls.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kLoadFailed =
    QStringLiteral("Error initializing the Zelcor adapter! Make sure it is connected and try again");
const QString kConnectFailed =
    QStringLiteral("Error connecting to Zelcor adapter! Make sure it is connected and try again");

// The runtime folder of this test process, shared with the programs it starts.
class SharedRuntimeFolder {
public:
    SharedRuntimeFolder() : previous_(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8()); }
    ~SharedRuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous_); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

int countOf(const QStringList &calls, const QString &name)
{
    return int(calls.filter(name).size());
}
} // namespace

class AdapterLockTest : public QObject {
    Q_OBJECT
private slots:
    void aSecondProgramIsRefusedUntilTheFirstIsKilled();
    void theCoreIsRefusedWhileTheWindowHasTheAdapter();
    void theWindowLetsGoOfTheAdapterWhenItCloses();
};

void AdapterLockTest::aSecondProgramIsRefusedUntilTheFirstIsKilled()
{
    SharedRuntimeFolder runtime;
    ProgramRun first;
    if (!first.problem().isEmpty())
        QSKIP(qPrintable(first.problem()));
    first.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QVERIFY(first.start());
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
