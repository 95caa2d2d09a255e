// The focuser's history on a temporary folder: what is recorded comes back,
// two programs share the file, a killed writer loses at most its last batch,
// old readings are trimmed, a damaged or foreign file is set aside, and a
// folder that cannot be written loses the record and says so once.
#include "history/HistoryQueries.h"
#include "history/HistoryStore.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace history;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Upper time bound used by queries that should cover everything.
constexpr qint64 kAll = std::numeric_limits<qint64>::max();

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

ReadingRecord reading(qint64 ms, double position)
{
    return {ms, position, ReadingSource::Continuous, Program::Alpaca};
}

// A 20 ms batch interval means added records are written soon. The problem callback receives the
// store's problem messages.
Store::Options options(const QString &path, std::function<void(const QString &)> problem = {})
{
    Store::Options o;
    o.path = path;
    o.batchMs = 20;
    o.problem = std::move(problem);
    return o;
}

// The writer in a process of its own, as another program: "write PATH N"
// records N readings in batches of 50 and prints how many were flushed;
// "die PATH" flushes 100, records 50 more and is killed before the next
// batch; "full PATH" records under a file-size limit of 64 KiB (a full disk)
// and prints whether the record stopped and whether it told so once.
int writerMain(const QStringList &args)
{
    // args come from main with the program name dropped, so value(0) is "--writer", value(1) is
    // the mode and value(2) is the path.
    const QString path = args.value(2);
    const QString what = args.value(1);
    if (what == QLatin1String("full")) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process. The soft and hard limits are both 64 KiB.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Counted atomically because the callback is not assumed to run on this thread.
    std::atomic<int> told{0};
    Store::Options o = options(path, [&](const QString &) { ++told; });
    // An hour-long batch interval means no timed write happens during the run.
    o.batchMs = 3600 * 1000; // only flush() writes
    Store store(o);
    // "write" takes its count from the arguments. "full" adds 20000 readings, far more than 64 KiB
    // can hold. "die" adds 150.
    const int count = what == QLatin1String("write")  ? args.value(3).toInt()
                      : what == QLatin1String("full") ? 20000
                                                      : 150;
    for (int i = 0; i < count; ++i) {
        store.add(reading(now(), i * 0.001));
        // A flush after every 50th reading. For "die" this stops after 100, so readings 101 to 150
        // are still unwritten when the process kills itself.
        if ((i + 1) % 50 == 0 && i + 1 <= (what == QLatin1String("die") ? 100 : count)) {
            store.flush(10000);
            std::printf("flushed %d\n", i + 1);
            std::fflush(stdout);
        }
    }
    if (what == QLatin1String("die"))
        std::raise(SIGKILL);
    if (what == QLatin1String("full")) {
        // The test reads only this final line.
        std::printf("recording %d told %d\n", store.recording() ? 1 : 0, told.load());
        std::fflush(stdout);
    }
    return 0;
}

// Counts the rows through a connection of its own. Returns -1 if the file cannot be opened or the
// count fails, and -2 if SQLite's integrity check does not answer "ok".
int countRows(const QString &path, const char *table)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
    db.setDatabaseName(path);
    int n = -1;
    if (db.open()) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))) && q.next())
            n = q.value(0).toInt();
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("PRAGMA integrity_check")) || !check.next()
            || check.value(0).toString() != QLatin1String("ok"))
            n = -2;
    }
    // The handle is released before removeDatabase, which would otherwise warn that the connection
    // is still in use.
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

// Starts this same test binary with --writer, so main sends it to writerMain. The caller owns the
// returned QProcess.
QProcess *startWriter(const QStringList &args)
{
    auto *process = new QProcess;
    process->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--writer")} + args);
    return process;
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("history.sqlite"));
    }

    void whatIsRecordedComesBack()
    {
        const qint64 t = now();
        {
            Store store(options(path_));
            store.add(reading(t, 3.2406));
            // The run lasts from t + 10 to t + 134, which is the 124 ms checked below.
            store.add(RunRecord{t + 10, t + 134, false, 255, Program::Window});
            store.add(CalibrationRecord{t + 20, Program::Indi, QStringLiteral("/lib/a.so"), QStringLiteral("x")});
            store.add(MoveRecord{t + 30, Program::Alpaca, 3.5, QStringLiteral("arrived"), 3, 812, 0.0001, {}});
            QVERIFY(store.flush(5000));
        }
        const auto r = readings(path_, t, kAll);
        QCOMPARE(r.size(), std::size_t(1));
        QCOMPARE(r[0].position, 3.2406);
        QCOMPARE(r[0].program, Program::Alpaca);
        QCOMPARE(r[0].source, ReadingSource::Continuous);
        const auto runsFound = runs(path_, t, kAll);
        QCOMPARE(runsFound.size(), std::size_t(1));
        QCOMPARE(runsFound[0].endMs - runsFound[0].startMs, qint64(124));
        QCOMPARE(runsFound[0].forward, false);
        // Calibrations are filtered by library path: the same file holds one for a.so and none for
        // b.so.
        QCOMPARE(calibrations(path_, 0, QStringLiteral("/lib/a.so")).size(), std::size_t(1));
        QCOMPARE(calibrations(path_, 0, QStringLiteral("/lib/b.so")).size(), std::size_t(0));
        const auto m = moves(path_, t, kAll);
        QCOMPARE(m.size(), std::size_t(1));
        QCOMPARE(m[0].error.value_or(-1), 0.0001);
        QCOMPARE(m[0].outcome, QStringLiteral("arrived"));
        // A range leaves out what lies before it.
        QCOMPARE(readings(path_, t + 1, kAll).size(), std::size_t(0));
    }

    void oneProgramWritesWhileAnotherReads()
    {
        QScopedPointer<QProcess> writer(startWriter({QStringLiteral("write"), path_, QStringLiteral("2000")}));
        std::size_t seen = 0;
        // The reader polls while the other process writes. A count that ever went down would mean
        // a reader saw a half-written state.
        while (writer->state() != QProcess::NotRunning) {
            const std::size_t n = readings(path_, 0, kAll).size();
            QVERIFY2(n >= seen, "a reader saw the record shrink");
            seen = n;
            // Waits at most 5 ms, which both paces the loop and updates the process state.
            writer->waitForFinished(5);
        }
        QCOMPARE(writer->exitCode(), 0);
        // 2000 readings are 40 full batches of 50, so all of them were flushed.
        QCOMPARE(readings(path_, 0, kAll).size(), std::size_t(2000));
    }

    void aKilledWriterLosesAtMostItsLastBatch()
    {
        QScopedPointer<QProcess> writer(startWriter({QStringLiteral("die"), path_}));
        QVERIFY(writer->waitForFinished(20000));
        QCOMPARE(writer->exitStatus(), QProcess::CrashExit);
        QVERIFY(writer->readAllStandardOutput().contains("flushed 100"));
        // Exactly the 100 flushed readings survive, and the integrity check passes, since
        // countRows would otherwise return -2.
        QCOMPARE(countRows(path_, "readings"), 100);
    }

    void oldReadingsAndRunsGoCalibrationsAndMovesStay()
    {
        // Thirty-one days back. The test expects readings and runs this old to be trimmed, while
        // calibrations and moves are kept.
        const qint64 old = now() - 31 * kDayMs;
        {
            Store store(options(path_));
            store.add(reading(old, 1.0));
            store.add(reading(now(), 2.0));
            store.add(RunRecord{old, old + 100, true, 255, Program::Window});
            store.add(CalibrationRecord{old, Program::Window, QStringLiteral("/lib/a.so"), QStringLiteral("x")});
            store.add(MoveRecord{old, Program::Window, 1.0, QStringLiteral("arrived"), 1, 10, {}, {}});
            QVERIFY(store.flush(5000));
        }
        const auto r = readings(path_, 0, kAll);
        QCOMPARE(r.size(), std::size_t(1));
        QCOMPARE(r[0].position, 2.0);
        QCOMPARE(runs(path_, 0, kAll).size(), std::size_t(0));
        QCOMPARE(calibrations(path_, 0).size(), std::size_t(1));
        QCOMPARE(moves(path_, 0, kAll).size(), std::size_t(1));
    }

    void aDamagedOrForeignFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("said");
        // 200 copies of one text line make a file that is not SQLite. The other row builds a valid
        // SQLite file that contains only an unrelated table.
        QTest::newRow("not SQLite") << QByteArray("these are not the bytes of a database\n").repeated(200)
                                    << QStringLiteral("damaged");
        QTest::newRow("another program's SQLite") << QByteArray() << QStringLiteral("not ours");
    }
    void aDamagedOrForeignFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        if (content.isEmpty())
            makeForeign(path_);
        else
            writeFile(path_, content);
        // An earlier file set aside is never overwritten.
        writeFile(path_ + QStringLiteral(".damaged"), "earlier");
        QStringList problems;
        // Guards the list because the problem callback may run on another thread.
        std::mutex m;
        {
            Store store(options(path_, [&](const QString &p) {
                std::lock_guard lock(m);
                problems << p;
            }));
            store.add(reading(now(), 1.0));
            QVERIFY(store.flush(5000));
            QVERIFY(store.recording());
        }
        // Exactly one problem message, naming what was wrong and where the file went.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(said) && problems[0].contains(QStringLiteral(".damaged-2")),
                 qPrintable(problems[0]));
        QCOMPARE(readFile(path_ + QStringLiteral(".damaged")), QByteArray("earlier"));
        // The foreign case has no content to compare, since that file was made by makeForeign.
        if (!content.isEmpty())
            QCOMPARE(readFile(path_ + QStringLiteral(".damaged-2")), content);
        // A new file is created at the original path and holds the one reading.
        QCOMPARE(readings(path_, 0, kAll).size(), std::size_t(1));
    }

    void aFolderThatCannotBeMadeLosesTheRecordOnly()
    {
        // A file where the folder should be: as root, too, no folder can be made.
        writeFile(dir_->filePath(QStringLiteral("blocked")), "a file");
        int told = 0;
        Store store(options(dir_->filePath(QStringLiteral("blocked/nelvaris/history.sqlite")),
                            [&](const QString &) { ++told; }));
        // All three flushes fail, yet the problem must be reported only once.
        for (int i = 0; i < 3; ++i) {
            store.add(reading(now(), 1.0));
            QVERIFY(!store.flush(5000));
        }
        QVERIFY(!store.recording());
        QCOMPARE(told, 1);
    }

    void aFullDiskLosesTheRecordAndSaysSoOnce()
    {
        // Runs in a child process because the file-size limit applies to the whole process that
        // sets it.
        QScopedPointer<QProcess> writer(startWriter({QStringLiteral("full"), path_}));
        QVERIFY(writer->waitForFinished(60000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->readAllStandardOutput().trimmed().split('\n').last(), QByteArray("recording 0 told 1"));
    }

private:
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The inner scope destroys the QSqlDatabase handle before removeDatabase is called. The result
    // is a valid SQLite file whose only table is "photos".
    static void makeForeign(const QString &path)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE photos (name TEXT)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// --writer is handled before QTest sees the arguments, so a child process runs only writerMain and
// no tests.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--writer"))
        return writerMain(args.mid(1));
    TestHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history_store.moc"
