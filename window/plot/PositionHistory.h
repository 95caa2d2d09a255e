// What the position plot shows, without widgets: the last hours of readings,
// each with its time and where it came from, the motor's runs, and the
// selected setpoint with its tolerance bands. Memory is bounded: a ring of
// readings and one of runs, each of a fixed capacity, from which whatever
// is older than the time kept also drops.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

namespace plot {

enum class Source : std::uint8_t {
    Read,        // Read Focus
    Continuous,  // continuous reading
    GoTo,        // a go-to's samples
    Calibration, // a calibration's samples
    Server,      // recorded by the INDI driver or the Alpaca server
};

struct Reading {
    qint64 ms = 0; // on the window's monotonic clock
    double position = 0;
    Source source = Source::Read;
};

struct MotorRun {
    qint64 startMs = 0;
    qint64 endMs = -1; // -1 while it runs
    bool forward = true;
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
    const T &at(qsizetype i) const { return items_[std::size_t((head_ + i) % qsizetype(items_.size()))]; }
    T &last() { return items_[std::size_t((head_ + count_ - 1) % qsizetype(items_.size()))]; }
    std::size_t bytes() const { return items_.capacity() * sizeof(T); }

private:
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

    void add(qint64 ms, double position, Source source);
    void motorStarted(qint64 ms, bool forward);
    void motorStopped(qint64 ms);
    void setBand(std::optional<Band> band) { band_ = band; }

    const Ring<Reading> &readings() const { return readings_; }
    const Ring<MotorRun> &runs() const { return runs_; }
    std::optional<Band> band() const { return band_; }
    // The index of the first reading at or after `ms` (size() when none).
    qsizetype firstReadingFrom(qint64 ms) const;
    // What the rings hold in memory, whatever their fill.
    std::size_t bytes() const { return readings_.bytes() + runs_.bytes(); }

private:
    void dropBefore(qint64 ms);

    Ring<Reading> readings_{kMostReadings};
    Ring<MotorRun> runs_{kMostRuns};
    std::optional<Band> band_;
};

} // namespace plot
