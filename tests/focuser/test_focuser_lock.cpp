// The adapter's lock is the machine's, whatever the environment says: no
// folder is needed or made for it, and a second holder is refused and told
// who holds it whether its runtime folder is unset, another one, or removed
// and made again. The lock goes with its holder; the test hook that names
// the lock gives another name another lock.
#include "focuser/AdapterLock.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Sets or clears an environment variable for one test, then puts it back.
class EnvironmentChange {
public:
    EnvironmentChange(const char *name, const QString &value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        previous_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~EnvironmentChange()
    {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray previous_;
};

enum class Runtime { Same, Unset, Another, MadeAgain };

QString heldByThisProcess()
{
    return QStringLiteral("the adapter is in use by test_focuser_lock, process %1")
        .arg(QCoreApplication::applicationPid());
}
} // namespace
Q_DECLARE_METATYPE(Runtime)

class TestFocuserLock : public QObject {
    Q_OBJECT

private slots:
    void noFolderIsNeededOrMade();
    void aSecondHolderIsRefusedWhateverItsRuntimeFolder_data();
    void aSecondHolderIsRefusedWhateverItsRuntimeFolder();
    void anotherLockNameIsAnotherLock();
};

void TestFocuserLock::noFolderIsNeededOrMade()
{
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("home"));
    const EnvironmentChange runtime("XDG_RUNTIME_DIR", QString());
    const EnvironmentChange state("XDG_STATE_HOME", QString());
    const EnvironmentChange homeFolder("HOME", home);
    focuser::AdapterLock lock;
    std::string error;
    QVERIFY2(lock.acquire(error), error.c_str());
    QVERIFY(lock.held());
    QVERIFY2(!QFileInfo::exists(home), "a folder was made for the lock");
    lock.release();
    QVERIFY2(lock.acquire(error), error.c_str());
}

void TestFocuserLock::aSecondHolderIsRefusedWhateverItsRuntimeFolder_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addRow("same runtime folder") << Runtime::Same;
    QTest::addRow("XDG_RUNTIME_DIR unset") << Runtime::Unset;
    QTest::addRow("another runtime folder") << Runtime::Another;
    QTest::addRow("runtime folder removed and made again") << Runtime::MadeAgain;
}

void TestFocuserLock::aSecondHolderIsRefusedWhateverItsRuntimeFolder()
{
    QFETCH(Runtime, runtime);
    QTemporaryDir scratch;
    const QString first = scratch.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(first));
    const EnvironmentChange firstRuntime("XDG_RUNTIME_DIR", first);
    focuser::AdapterLock holder;
    std::string error;
    QVERIFY2(holder.acquire(error), error.c_str());

    QString second = first;
    switch (runtime) {
    case Runtime::Same:
        break;
    case Runtime::Unset:
        second = QString();
        break;
    case Runtime::Another:
        second = scratch.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkdir(second));
        break;
    case Runtime::MadeAgain:
        // A logout without linger: the folder goes, and comes back empty.
        QVERIFY(QDir(first).removeRecursively());
        QVERIFY(QDir().mkdir(first));
        break;
    }
    const EnvironmentChange secondRuntime("XDG_RUNTIME_DIR", second);
    focuser::AdapterLock later;
    QVERIFY(!later.acquire(error));
    QVERIFY(!later.held());
    QCOMPARE(QString::fromStdString(error), heldByThisProcess());

    // The lock goes with its holder.
    holder.release();
    QVERIFY2(later.acquire(error), error.c_str());
}

void TestFocuserLock::anotherLockNameIsAnotherLock()
{
    focuser::AdapterLock holder;
    std::string error;
    QVERIFY2(holder.acquire(error), error.c_str());
    {
        // A name longer than a socket's still makes a lock of its own.
        const EnvironmentChange scope("NELVARIS_ADAPTER_LOCK", QString(300, QLatin1Char('x')));
        focuser::AdapterLock other;
        QVERIFY2(other.acquire(error), error.c_str());
        focuser::AdapterLock third;
        QVERIFY(!third.acquire(error));
        QCOMPARE(QString::fromStdString(error), heldByThisProcess());
    }
    focuser::AdapterLock same;
    QVERIFY(!same.acquire(error));
}

QTEST_GUILESS_MAIN(TestFocuserLock)
#include "test_focuser_lock.moc"
