/*
 * Reads the history tables back as records. Each public function builds one SELECT with positional
 * bound values and hands a lambda to select(). select() opens a read-only Database for that call
 * alone, runs the statement forward-only and passes each row to the lambda, which turns its
 * columns into a record by position. A connection, prepare or exec that fails leaves the result
 * empty. Stored program and source numbers go through programFromCode and sourceFromCode, so codes
 * unknown here become Other or Read.
 */
#include "history/HistoryQueries.h"

#include "history/Database.h"

#include <QSqlQuery>
#include <QVariant>

namespace history {
namespace {

// Runs a ranged query on a read-only connection of this call's own and hands
// each row to `row`.
template <typename Row> void select(const QString &path, const QString &statement, const QVariantList &values, Row row)
{
    // A local connection closes when select returns, so calls on different threads never share
    // one.
    const Database db(path, Database::Mode::Read);
    if (!db.isOpen())
        return;
    QSqlQuery query(db.handle());
    query.setForwardOnly(true);
    query.prepare(statement);
    // Values bind in order to the ? placeholders.
    for (const QVariant &value : values)
        query.addBindValue(value);
    // On failure row is never called, so the caller's vector stays empty.
    if (!query.exec())
        return;
    while (query.next())
        row(query);
}

} // namespace

std::vector<ReadingRecord> readings(const QString &path, qint64 fromMs, qint64 toMs)
{
    std::vector<ReadingRecord> out;
    select(path,
           QStringLiteral("SELECT ms, position, source, program FROM readings WHERE ms >= ? AND ms < ? "
                          "ORDER BY ms"),
           {fromMs, toMs}, [&](const QSqlQuery &q) {
               // Column indices follow the order of the SELECT list.
               out.push_back({q.value(0).toLongLong(), q.value(1).toDouble(), sourceFromCode(q.value(2).toInt()),
                              programFromCode(q.value(3).toInt())});
           });
    return out;
}

std::vector<RunRecord> runs(const QString &path, qint64 fromMs, qint64 toMs)
{
    std::vector<RunRecord> out;
    // Runs are filtered by start only, so a run that began before fromMs is not returned even if
    // it ended inside the range.
    select(path,
           QStringLiteral("SELECT start_ms, end_ms, forward, speed, program FROM runs WHERE start_ms >= ? AND "
                          "start_ms < ? ORDER BY start_ms"),
           {fromMs, toMs}, [&](const QSqlQuery &q) {
               out.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt() != 0,
                              q.value(3).toInt(), programFromCode(q.value(4).toInt())});
           });
    return out;
}

std::vector<MoveRecord> moves(const QString &path, qint64 fromMs, qint64 toMs)
{
    std::vector<MoveRecord> out;
    select(path,
           QStringLiteral("SELECT ms, program, target, outcome, passes, elapsed_ms, error, message FROM moves "
                          "WHERE ms >= ? AND ms < ? ORDER BY ms"),
           {fromMs, toMs}, [&](const QSqlQuery &q) {
               MoveRecord m;
               m.ms = q.value(0).toLongLong();
               m.program = programFromCode(q.value(1).toInt());
               m.target = q.value(2).toDouble();
               m.outcome = q.value(3).toString();
               m.passes = q.value(4).toInt();
               m.elapsedMs = q.value(5).toDouble();
               // A NULL error stays an empty optional, which differs from an error of 0.
               if (!q.value(6).isNull())
                   m.error = q.value(6).toDouble();
               m.message = q.value(7).toString();
               out.push_back(m);
           });
    return out;
}

std::vector<CalibrationRecord> calibrations(const QString &path, qint64 fromMs, const QString &library)
{
    std::vector<CalibrationRecord> out;
    // There are two statements so that the number of bound values always matches the placeholders;
    // an empty library matches every library.
    const QString statement =
        library.isEmpty()
            ? QStringLiteral("SELECT ms, program, library, model FROM calibrations WHERE ms >= ? ORDER BY ms")
            : QStringLiteral("SELECT ms, program, library, model FROM calibrations WHERE ms >= ? AND library = ? "
                             "ORDER BY ms");
    const QVariantList values = library.isEmpty() ? QVariantList{fromMs} : QVariantList{fromMs, library};
    select(path, statement, values, [&](const QSqlQuery &q) {
        out.push_back({q.value(0).toLongLong(), programFromCode(q.value(1).toInt()), q.value(2).toString(),
                       q.value(3).toString()});
    });
    return out;
}

} // namespace history
