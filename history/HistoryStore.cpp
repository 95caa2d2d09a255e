/*
 * Records the focuser's history through a background worker. add() appends to pending_ under
 * mutex_. work() runs on worker_ and wakes every batchMs, or sooner when a flush or quit is asked.
 * It swaps pending_ out, writes it in one transaction through Writer while the lock is released,
 * trims old readings and runs now and then, and finally sets done_ and wakes anyone waiting in
 * flush(). flush() and the destructor ask through asked_ and quit_. After a failed write, or a
 * file that did not open, recording_ is false and later batches are taken and dropped.
 */
#include "history/HistoryStore.h"

#include "history/Database.h"
#include "history/HistoryLog.h"

#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <utility>

namespace history {

// A relative XDG_STATE_HOME is ignored, as the XDG base-directory rules require.
QString defaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/nelvaris/history.sqlite");
}

// The worker's connection and its prepared statements.
class Store::Writer {
public:
    explicit Writer(const QString &path) : db_(path, Database::Mode::Write) {}

    bool isOpen() const { return db_.isOpen(); }
    QString problem() const { return db_.problem(); }

    // All four tables go into one transaction; any failure rolls back all of them, so a batch
    // lands whole or not at all.
    bool write(const Batch &batch)
    {
        QSqlDatabase db = db_.handle();
        if (!db.transaction())
            return false;
        const bool ok = writeReadings(db, batch.readings) && writeRuns(db, batch.runs)
                        && writeCalibrations(db, batch.calibrations) && writeMoves(db, batch.moves);
        if (ok && db.commit())
            return true;
        db.rollback();
        return false;
    }

    // Only readings and runs are deleted; calibrations and moves are never trimmed.
    bool trim(qint64 beforeMs)
    {
        QSqlQuery readings(db_.handle());
        readings.prepare(QStringLiteral("DELETE FROM readings WHERE ms < ?"));
        readings.addBindValue(beforeMs);
        QSqlQuery runs(db_.handle());
        runs.prepare(QStringLiteral("DELETE FROM runs WHERE start_ms < ?"));
        runs.addBindValue(beforeMs);
        return readings.exec() && runs.exec();
    }

private:
    // Prepared once and rebound for each record.
    static bool writeReadings(QSqlDatabase db, const std::vector<ReadingRecord> &items)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO readings (ms, position, source, program) VALUES (?, ?, ?, ?)"));
        for (const ReadingRecord &r : items) {
            q.bindValue(0, r.ms);
            q.bindValue(1, r.position);
            q.bindValue(2, int(r.source));
            q.bindValue(3, int(r.program));
            if (!q.exec())
                return false;
        }
        return true;
    }
    static bool writeRuns(QSqlDatabase db, const std::vector<RunRecord> &items)
    {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO runs (start_ms, end_ms, forward, speed, program) VALUES (?, ?, ?, ?, ?)"));
        for (const RunRecord &r : items) {
            q.bindValue(0, r.startMs);
            q.bindValue(1, r.endMs);
            q.bindValue(2, r.forward ? 1 : 0);
            q.bindValue(3, r.speed);
            q.bindValue(4, int(r.program));
            if (!q.exec())
                return false;
        }
        return true;
    }
    static bool writeCalibrations(QSqlDatabase db, const std::vector<CalibrationRecord> &items)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO calibrations (ms, program, library, model) VALUES (?, ?, ?, ?)"));
        for (const CalibrationRecord &c : items) {
            q.bindValue(0, c.ms);
            q.bindValue(1, int(c.program));
            q.bindValue(2, c.library);
            q.bindValue(3, c.model);
            if (!q.exec())
                return false;
        }
        return true;
    }
    static bool writeMoves(QSqlDatabase db, const std::vector<MoveRecord> &items)
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO moves (ms, program, target, outcome, passes, elapsed_ms, error, "
                                 "message) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const MoveRecord &m : items) {
            q.bindValue(0, m.ms);
            q.bindValue(1, int(m.program));
            q.bindValue(2, m.target);
            q.bindValue(3, m.outcome);
            q.bindValue(4, m.passes);
            q.bindValue(5, m.elapsedMs);
            // An empty optional binds a null QVariant, stored as SQL NULL, which moves() reads
            // back as no error.
            q.bindValue(6, m.error ? QVariant(*m.error) : QVariant());
            q.bindValue(7, m.message);
            if (!q.exec())
                return false;
        }
        return true;
    }

    Database db_;
};

Store::Store(Options options) : options_(std::move(options))
{
    // worker_ is the last member declared, so every other member exists before the thread starts.
    worker_ = std::thread([this] { work(); });
}

Store::~Store()
{
    {
        std::lock_guard lock(mutex_);
        // Setting quit_ under the lock means the worker's wait predicate cannot miss it.
        quit_ = true;
    }
    wake_.notify_all();
    // The worker ends only after a last pass that takes and writes whatever is pending.
    worker_.join();
}

void Store::add(const ReadingRecord &reading)
{
    std::lock_guard lock(mutex_);
    // At the cap the oldest reading is dropped to make room.
    if (pending_.readings.size() >= kMostPending)
        pending_.readings.erase(pending_.readings.begin());
    pending_.readings.push_back(reading);
}

void Store::add(const RunRecord &run)
{
    std::lock_guard lock(mutex_);
    // At the cap new runs are dropped; calibrations and moves have no cap.
    if (pending_.runs.size() < kMostPending)
        pending_.runs.push_back(run);
}

void Store::add(const CalibrationRecord &calibration)
{
    std::lock_guard lock(mutex_);
    pending_.calibrations.push_back(calibration);
}

void Store::add(const MoveRecord &move)
{
    std::lock_guard lock(mutex_);
    pending_.moves.push_back(move);
}

bool Store::flush(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The worker copies asked_ when it takes a batch, so the first pass after this increment
    // covers the flush. Example: asked_ goes 3 → 4, the worker takes ticket 4, writes, and sets
    // done_ = 4, which releases this wait.
    const std::uint64_t ticket = ++asked_;
    wake_.notify_all();
    const bool done = written_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_ >= ticket; });
    // True only if the pass finished within the timeout and recording is still on.
    return done && recording_;
}

bool Store::recording() const
{
    std::lock_guard lock(mutex_);
    return recording_;
}

// Logs every problem but hands only the first to the callback. The callback runs outside the lock,
// on the worker thread.
void Store::tell(const QString &problem)
{
    qCWarning(lcHistory).noquote() << "history:" << problem;
    {
        std::lock_guard lock(mutex_);
        if (told_)
            return;
        told_ = true;
    }
    if (options_.problem)
        options_.problem(problem);
}

void Store::work()
{
    // The Writer is built here because a connection belongs to the thread that opens it.
    Writer writer(options_.path);
    // problem() can be set even for an open file, such as when a damaged file was set aside.
    if (!writer.problem().isEmpty())
        tell(writer.problem());
    // The cast comes before the multiplication so the int arithmetic cannot overflow; 30 nights is
    // 2,592,000,000 ms.
    const qint64 keptMs = qint64(options_.keptNights) * 24 * 3600 * 1000;
    // Starting at 0 makes the first pass trim.
    qint64 trimmedAt = 0;
    std::unique_lock lock(mutex_);
    if (!writer.isOpen())
        recording_ = false;
    for (;;) {
        // The wait also ends on timeout, so pending records are written at least every batchMs.
        wake_.wait_for(lock, std::chrono::milliseconds(options_.batchMs), [&] { return quit_ || asked_ > done_; });
        const std::uint64_t ticket = asked_;
        const bool quitting = quit_;
        // Takes the batch and leaves an empty one, so add() can go on while the disk is written.
        Batch batch = std::exchange(pending_, Batch{});
        const bool open = recording_;
        lock.unlock();
        QString failure;
        // When not recording, the batch taken above is dropped.
        if (open && !batch.empty() && !writer.write(batch))
            failure = QStringLiteral("cannot write %1; the focuser's history is not being recorded").arg(options_.path);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Trims only after a pass that wrote successfully or had nothing to write.
        if (open && failure.isEmpty() && now - trimmedAt >= options_.trimEveryMs) {
            writer.trim(now - keptMs);
            trimmedAt = now;
        }
        if (!failure.isEmpty())
            tell(failure);
        lock.lock();
        if (!failure.isEmpty())
            recording_ = false;
        // done_ advances even after a failure, so waiting flushes return and see recording_ false.
        done_ = ticket;
        written_.notify_all();
        if (quitting)
            return;
    }
}

} // namespace history
