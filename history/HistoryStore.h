// The focuser's history on disk: one SQLite file per user that whichever
// program holds the adapter records into, and every program reads.
//
// Recording never waits on the disk: add() puts the record in memory and a
// worker thread writes what has come, in one transaction, about once a
// second, so a crash or a power cut loses at most the last second. Readings
// and motor runs older than the nights kept are trimmed; calibrations and
// moves are kept for good.
//
// A file that is damaged or not this program's is set aside (PATH.damaged)
// and a new one started; a folder that cannot be written loses the record,
// never the focuser's control. Either is told once, through the problem
// callback (on the worker thread) and the log.
#pragma once

#include "history/HistoryTypes.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace history {

// $XDG_STATE_HOME/nelvaris/history.sqlite, else ~/.local/state/nelvaris/...
QString defaultPath();

class Store {
public:
    static constexpr int kDefaultKeptNights = 30;
    // What waits in memory for a disk that does not answer, at the most; the
    // oldest readings go first.
    static constexpr std::size_t kMostPending = 100000;

    struct Options {
        QString path = defaultPath();
        int keptNights = kDefaultKeptNights;
        int batchMs = 1000;
        // How often what is older than the nights kept is trimmed.
        qint64 trimEveryMs = 3600 * 1000;
        std::function<void(const QString &)> problem;
    };

    explicit Store(Options options);
    // Writes what is pending and ends the worker.
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    void add(const ReadingRecord &reading);
    void add(const RunRecord &run);
    void add(const CalibrationRecord &calibration);
    void add(const MoveRecord &move);

    // Writes what is pending now and waits for it, at most timeoutMs; false
    // on timeout or when the record could not be written.
    bool flush(int timeoutMs);
    // Whether the records reach the file (false once a write failed).
    bool recording() const;
    const QString &path() const { return options_.path; }

private:
    struct Batch {
        std::vector<ReadingRecord> readings;
        std::vector<RunRecord> runs;
        std::vector<CalibrationRecord> calibrations;
        std::vector<MoveRecord> moves;
        bool empty() const { return readings.empty() && runs.empty() && calibrations.empty() && moves.empty(); }
    };
    class Writer;

    void work();
    void tell(const QString &problem);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    Batch pending_;
    std::uint64_t asked_ = 0; // flushes asked for
    std::uint64_t done_ = 0;  // flushes done
    bool quit_ = false;
    bool recording_ = true;
    bool told_ = false;
    std::thread worker_;
};

} // namespace history
