// What the position plot shows, without widgets: the last hours of readings,
// each with its time, where it came from and whether a line joins it to the
// reading before, the motor's runs, and the selected setpoint with its
// tolerance bands. Memory is bounded: a ring of readings and one of runs,
// each of a fixed capacity, from which whatever is older than the time kept
// also drops.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace plot {

// Who took a reading: the window (the first four) or one of the servers
// (readings they recorded, fed in from the focuser's shared record).
enum class Source : std::uint8_t {
    Read,        // Read Focus
    Continuous,  // continuous reading
    GoTo,        // a go-to's samples
    Calibration, // a calibration's samples
    Indi,        // the INDI driver
    Alpaca,      // the Alpaca server
};
inline constexpr int kSourceCount = 6;

// The source's name as the plot's legend shows it.
const char *sourceName(Source source);

struct Reading {
    qint64 ms = 0; // on the window's monotonic clock
    double position = 0;
    Source source = Source::Read;
    // Nothing joins it to the reading before: there is none, too much time
    // passed between them, or a reading failed in between.
    bool afterGap = true;
};

struct MotorRun {
    // The end of a run while it runs. Not -1: the history's clock reads
    // less than 0 before it started, where the runs loaded from the
    // recorded history lie.
    static constexpr qint64 kRunning = std::numeric_limits<qint64>::min();
    qint64 startMs = 0;
    qint64 endMs = kRunning;
    bool forward = true;
    bool running() const { return endMs == kRunning; }
};

struct Band {
    double setpoint = 0;
    double green = 0;  // within setpoint ± green: the green band
    double yellow = 0; // within setpoint ± yellow: the yellow band
};

// A first-in first-out store of fixed capacity: the oldest item goes when
// a new one comes to a full ring. Its memory is taken once, on first use.
template <typename T> class Ring {
public:
    explicit Ring(qsizetype capacity) : capacity_(capacity) {}

    void push(const T &item)
    {
        if (items_.empty())
            items_.reserve(std::size_t(capacity_));
        if (qsizetype(items_.size()) < capacity_) {
            items_.push_back(item);
            ++count_;
            return;
        }
        items_[std::size_t((head_ + count_) % capacity_)] = item;
        if (count_ == capacity_)
            head_ = (head_ + 1) % capacity_;
        else
            ++count_;
    }
    void popFront()
    {
        head_ = (head_ + 1) % qsizetype(items_.size());
        --count_;
    }
    qsizetype size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Oldest first.
    const T &at(qsizetype i) const { return items_[slot(i)]; }
    T &last() { return items_[slot(count_ - 1)]; }
    std::size_t bytes() const { return items_.capacity() * sizeof(T); }

private:
    // Where the i-th oldest lies. No division: the plot reads every item in
    // view on every repaint.
    std::size_t slot(qsizetype i) const
    {
        const qsizetype k = head_ + i;
        return std::size_t(k < qsizetype(items_.size()) ? k : k - qsizetype(items_.size()));
    }

    qsizetype capacity_;
    std::vector<T> items_;
    qsizetype head_ = 0;
    qsizetype count_ = 0;
};

class PositionHistory {
public:
    // Six hours are kept: a night's session at the fastest poll (200 ms)
    // fits with room for the samples of go-tos and calibrations.
    static constexpr qint64 kKeptMs = 6LL * 3600 * 1000;
    static constexpr qsizetype kMostReadings = 150000;
    static constexpr qsizetype kMostRuns = 20000;
    // Two readings further apart than this are not joined: what the focuser
    // did between them was not seen (continuous reading off, or a motor run
    // without readings). It is two and a half times the slowest poll, so
    // continuous reading that misses a tick or two still draws one line.
    static constexpr qint64 kLongestJoinMs = 2500;

    // Readings come in time order.
    void add(qint64 ms, double position, Source source);
    // A reading that failed: nothing is stored as a position, and the next
    // reading is not joined to the one before the failure.
    void readingFailed(qint64 ms);
    void motorStarted(qint64 ms, bool forward);
    void motorStopped(qint64 ms);
    void setBand(std::optional<Band> band) { band_ = band; }

    const Ring<Reading> &readings() const { return readings_; }
    const Ring<MotorRun> &runs() const { return runs_; }
    std::optional<Band> band() const { return band_; }
    // The time of day of the history's clock: the wall-clock time (ms since
    // the epoch) at its 0, given once by whoever starts that clock.
    void setWallClockAtZero(qint64 msSinceEpoch) { wallClockAtZero_ = msSinceEpoch; }
    qint64 wallClockMs(qint64 ms) const { return wallClockAtZero_ + ms; }
    // The index of the first reading at or after `ms` (size() when none).
    qsizetype firstReadingFrom(qint64 ms) const;
    // What the rings hold in memory, whatever their fill.
    std::size_t bytes() const { return readings_.bytes() + runs_.bytes(); }

private:
    void dropBefore(qint64 ms);

    Ring<Reading> readings_{kMostReadings};
    Ring<MotorRun> runs_{kMostRuns};
    std::optional<Band> band_;
    qint64 lastFailedMs_ = std::numeric_limits<qint64>::min();
    qint64 wallClockAtZero_ = 0;
};

} // namespace plot
