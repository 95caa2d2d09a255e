// The adapter's lock cannot be turned against its user: a symbolic link
// planted at its path (to a file, or dangling), another file under its name,
// or a folder others may enter is refused with the reason, and nothing is
// written, truncated or made. Without any folder of the user's to hold it, it
// is refused with what to set, and nothing is made in a shared folder.
#include "focuser/AdapterLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
const char kLockName[] = "nelvaris-adapter.lock";
const QByteArray kPrecious(1400, 'x');

enum class Planted { SymlinkToFile, DanglingSymlink, HardLink, BigFile, OpenFolder };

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

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace
Q_DECLARE_METATYPE(Planted)

class TestFocuserLock : public QObject {
    Q_OBJECT

private slots:
    void aFreshFolderIsMadeTheUsersAlone();
    void whatIsPlantedIsRefusedAndLeftAlone_data();
    void whatIsPlantedIsRefusedAndLeftAlone();
    void noFolderOfTheUsersIsRefused();
};

void TestFocuserLock::aFreshFolderIsMadeTheUsersAlone()
{
    QTemporaryDir scratch;
    const QString state = scratch.filePath(QStringLiteral("state"));
    const EnvironmentChange runtime("XDG_RUNTIME_DIR", QString());
    const EnvironmentChange stateHome("XDG_STATE_HOME", state);
    focuser::AdapterLock lock;
    std::string error;
    QVERIFY2(lock.acquire(error), error.c_str());
    QCOMPARE(QString::fromStdString(focuser::AdapterLock::path()), state + QStringLiteral("/nelvaris/") + kLockName);
    struct stat folder {};
    QCOMPARE(::stat(QFile::encodeName(state + QStringLiteral("/nelvaris")).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
}

void TestFocuserLock::whatIsPlantedIsRefusedAndLeftAlone_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("reason");
    QTest::addRow("link to a file") << Planted::SymlinkToFile << "is a symbolic link";
    QTest::addRow("dangling link") << Planted::DanglingSymlink << "is a symbolic link";
    QTest::addRow("second name of a file") << Planted::HardLink << "is not one this program made";
    QTest::addRow("a file of its own") << Planted::BigFile << "is not one this program made";
    QTest::addRow("folder others may enter") << Planted::OpenFolder << "chmod 700";
}

void TestFocuserLock::whatIsPlantedIsRefusedAndLeftAlone()
{
    QFETCH(Planted, planted);
    QFETCH(QString, reason);
    QTemporaryDir scratch;
    const QString runtime = scratch.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString lockPath = runtime + QLatin1Char('/') + QLatin1String(kLockName);
    const QString target = scratch.filePath(QStringLiteral("precious"));
    QFile precious(target);
    QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write(kPrecious) == kPrecious.size());
    precious.close();

    switch (planted) {
    case Planted::SymlinkToFile:
        QVERIFY(QFile::link(target, lockPath));
        break;
    case Planted::DanglingSymlink:
        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::link(target, lockPath));
        break;
    case Planted::HardLink:
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(lockPath).constData()), 0);
        break;
    case Planted::BigFile:
        QVERIFY(QFile::rename(target, lockPath));
        break;
    case Planted::OpenFolder:
        QVERIFY(QFile::setPermissions(runtime, QFile::permissions(runtime) | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther | QFileDevice::WriteGroup));
        break;
    }
    const QByteArray before = contents(planted == Planted::BigFile ? lockPath : target);

    const EnvironmentChange environment("XDG_RUNTIME_DIR", runtime);
    focuser::AdapterLock lock;
    std::string error;
    QVERIFY(!lock.acquire(error));
    QVERIFY(!lock.held());
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    if (planted == Planted::DanglingSymlink)
        QVERIFY2(!QFile::exists(target), "the link's target was made");
    else if (planted == Planted::OpenFolder)
        QVERIFY2(!QFileInfo::exists(lockPath), "a lock file was made in a folder others may enter");
    else
        QCOMPARE(contents(planted == Planted::BigFile ? lockPath : target), before);
}

void TestFocuserLock::noFolderOfTheUsersIsRefused()
{
    const QString sharedFallback = QStringLiteral("/tmp/.local/state/nelvaris");
    const bool existedBefore = QFileInfo::exists(sharedFallback);
    const EnvironmentChange runtime("XDG_RUNTIME_DIR", QString());
    const EnvironmentChange state("XDG_STATE_HOME", QString());
    const EnvironmentChange home("HOME", QString());
    focuser::AdapterLock lock;
    std::string error;
    QVERIFY(!lock.acquire(error));
    QVERIFY2(QString::fromStdString(error).contains(QLatin1String("set XDG_RUNTIME_DIR")), error.c_str());
    QVERIFY(focuser::AdapterLock::path().empty());
    QCOMPARE(QFileInfo::exists(sharedFallback), existedBefore);
}

QTEST_GUILESS_MAIN(TestFocuserLock)
#include "test_focuser_lock.moc"
