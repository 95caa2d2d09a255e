/*
 * Opens the history's SQLite file through Qt SQL, under a connection name of its own. In write
 * mode it makes the folder and classifies the file as new, ours, foreign or damaged. It sets a
 * foreign or damaged file aside, starts afresh and creates the schema. In read mode it opens the
 * file read-only and accepts it only when it carries kApplicationId. problem_ holds the reason for
 * a failure, or a note that a file was set aside; open_ says whether the open worked.
 */
#include "history/Database.h"

#include "history/HistoryLog.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace history {
namespace {

QString connectionName()
{
    static QAtomicInt next;
    // Each Database gets its own connection name, so one instance never reuses or removes
    // another's connection.
    return QStringLiteral("nelvaris-history-%1").arg(next.fetchAndAddRelaxed(1));
}

// The schema. Times are ms since the epoch (UTC); programs and sources small
// codes (HistoryTypes.h), so that a night of readings stays small.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS readings (ms INTEGER NOT NULL, position REAL NOT NULL, "
    "source INTEGER NOT NULL, program INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS readings_ms ON readings (ms)",
    "CREATE TABLE IF NOT EXISTS runs (start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL, "
    "forward INTEGER NOT NULL, speed INTEGER NOT NULL, program INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS runs_start ON runs (start_ms)",
    "CREATE TABLE IF NOT EXISTS calibrations (ms INTEGER NOT NULL, program INTEGER NOT NULL, "
    "library TEXT NOT NULL, model TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS moves (ms INTEGER NOT NULL, program INTEGER NOT NULL, target REAL NOT NULL, "
    "outcome TEXT NOT NULL, passes INTEGER NOT NULL, elapsed_ms REAL NOT NULL, error REAL, message TEXT)",
};

int pragmaNumber(QSqlDatabase db, const char *name, bool *ok)
{
    QSqlQuery query(db);
    *ok = query.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) && query.next();
    return *ok ? query.value(0).toInt() : 0;
}

// Whether the open file is this program's history, or new. A file that is not
// SQLite at all fails the first query.
enum class Kind { New, Ours, Foreign, Damaged };

Kind kindOf(QSqlDatabase db)
{
    bool ok = false;
    // A file that is not SQLite fails here and counts as damaged.
    const int id = pragmaNumber(db, "application_id", &ok);
    if (!ok)
        return Kind::Damaged;
    QSqlQuery check(db);
    // quick_check answers "ok" for a sound file; any other answer counts as damaged.
    if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
        || check.value(0).toString() != QLatin1String("ok"))
        return Kind::Damaged;
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !tables.next())
        return Kind::Damaged;
    // Once the checks pass, the id alone makes the file ours, tables or not.
    if (id == kApplicationId)
        return Kind::Ours;
    // New only when there are no schema entries and no id. Tables without an id, or another
    // program's id, make the file foreign.
    return tables.value(0).toInt() == 0 && id == 0 ? Kind::New : Kind::Foreign;
}

bool run(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    // The failing statement and SQLite's error go to the log; the caller only sees false.
    qCWarning(lcHistory) << "history:" << statement << query.lastError().text();
    return false;
}

bool makeTables(QSqlDatabase db)
{
    // WAL lets one program write while another reads; NORMAL loses at most
    // the last transactions on a power cut, never the file.
    if (!run(db, QStringLiteral("PRAGMA journal_mode=WAL")) || !run(db, QStringLiteral("PRAGMA synchronous=NORMAL")))
        return false;
    for (const char *statement : kTables)
        if (!run(db, QLatin1String(statement)))
            return false;
    // The id and version are written after every table, so a file stamped ours by this path has
    // its whole schema.
    return run(db, QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId))
           && run(db, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
}

} // namespace

Database::Database(const QString &path, Mode mode) : name_(connectionName())
{
    // name_ is set first, since connect() registers the connection under it.
    open_ = mode == Mode::Write ? openWriter(path) : openReader(path);
}

Database::~Database()
{
    // disconnect() returns early when no connection was ever added.
    disconnect();
}

bool Database::connect(const QString &path, const QString &options)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    if (!db.isValid()) {
        problem_ = QStringLiteral("the SQLite driver of Qt is missing (Debian package libqt6sql6-sqlite)");
        return false;
    }
    db.setDatabaseName(path);
    // A writer in another program holds the file for a batch at most.
    db.setConnectOptions(options + QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (db.open())
        return true;
    problem_ = db.lastError().text();
    return false;
}

void Database::disconnect()
{
    // Without the contains() check, database() would be asked for a name that was never added.
    if (!QSqlDatabase::contains(name_))
        return;
    // database(name_, false) fetches the connection without opening it; it is closed before it is
    // removed.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

bool Database::openWriter(const QString &path)
{
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        problem_ = QStringLiteral("cannot make the folder %1").arg(file.absolutePath());
        return false;
    }
    if (!connect(path, QString()))
        return false;
    // The file is classified on the first connection, before any table is made.
    const Kind kind = kindOf(handle());
    if (kind == Kind::Damaged || kind == Kind::Foreign) {
        // The connection is closed first, so the file is no longer held open when it is renamed.
        disconnect();
        const QString aside = setAside(path);
        if (aside.isEmpty()) {
            problem_ = QStringLiteral("%1 is %2 and could not be set aside")
                           .arg(path, kind == Kind::Damaged ? QStringLiteral("damaged") : QStringLiteral("not ours"));
            return false;
        }
        // problem_ is set although the open goes on, so the caller can report that the old file
        // was set aside.
        problem_ =
            QStringLiteral("%1 was %2; it was set aside as %3 and a new history started")
                .arg(path, kind == Kind::Damaged ? QStringLiteral("damaged") : QStringLiteral("not ours"), aside);
        // Connecting again makes a new, empty file at the same path.
        if (!connect(path, QString()))
            return false;
    }
    // makeTables() also runs for a file that is already ours; IF NOT EXISTS makes that harmless.
    if (makeTables(handle()))
        return true;
    problem_ = QStringLiteral("cannot write %1: %2").arg(path, handle().lastError().text());
    return false;
}

bool Database::openReader(const QString &path)
{
    // A reader never creates the file.
    if (!QFileInfo::exists(path)) {
        problem_ = QStringLiteral("no history yet");
        return false;
    }
    if (!connect(path, QStringLiteral("QSQLITE_OPEN_READONLY;")))
        return false;
    bool ok = false;
    // A file without an id reads as 0 and is refused.
    if (pragmaNumber(handle(), "application_id", &ok) == kApplicationId && ok)
        return true;
    problem_ = QStringLiteral("%1 is not a history of this program").arg(path);
    disconnect();
    return false;
}

QString setAside(const QString &path)
{
    QString aside = path + QStringLiteral(".damaged");
    // The first free name wins: path.damaged, then path.damaged-2, path.damaged-3 and so on.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-%1").arg(n);
    // An empty name tells the caller that the rename failed; the renames of the -wal and -shm
    // files below are not checked.
    if (!QFile::rename(path, aside))
        return {};
    // The log and index belong to the file set aside; a new file must not
    // replay them.
    for (const char *suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    return aside;
}

} // namespace history
