/*
 * Keeps the plot's readings and motor runs in two rings. add marks whether a reading follows a
 * gap, using the time since the last reading and any failure recorded since then. motorStarted
 * closes a run that is still running before opening a new one. Both add and motorStarted drop
 * items older than kKeptMs before the new time.
 */
#include "window/plot/PositionHistory.h"

namespace plot {

const char *sourceName(Source source)
{
    switch (source) {
    case Source::Read:
        return "Read Focus";
    case Source::Continuous:
        return "Continuous";
    case Source::GoTo:
        return "Go To";
    case Source::Calibration:
        return "Calibration";
    case Source::Indi:
        return "INDI driver";
    case Source::Alpaca:
        return "Alpaca server";
    }
    // Reached only for a value that is not one of the listed sources.
    return "";
}

void PositionHistory::add(qint64 ms, double position, Source source)
{
    bool afterGap = true;
    if (!readings_.empty()) {
        const qint64 before = readings_.at(readings_.size() - 1).ms;
        // A 2600 ms step from the previous reading exceeds kLongestJoinMs, so it is a gap. So is
        // any failure at or after the previous reading's time.
        afterGap = ms - before > kLongestJoinMs || lastFailedMs_ >= before;
    }
    readings_.push({ms, position, source, afterGap});
    dropBefore(ms - kKeptMs);
}

void PositionHistory::readingFailed(qint64 ms)
{
    lastFailedMs_ = ms;
}

void PositionHistory::motorStarted(qint64 ms, bool forward)
{
    // A start while running (a reversal) ends the run before it.
    motorStopped(ms);
    runs_.push({ms, MotorRun::kRunning, forward});
    dropBefore(ms - kKeptMs);
}

void PositionHistory::motorStopped(qint64 ms)
{
    if (!runs_.empty() && runs_.at(runs_.size() - 1).running())
        runs_.last().endMs = ms;
}

qsizetype PositionHistory::firstReadingFrom(qint64 ms) const
{
    // The readings come in time order.
    qsizetype low = 0;
    qsizetype high = readings_.size();
    // A lower-bound binary search, which relies on the readings being in time order.
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (readings_.at(mid).ms < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void PositionHistory::dropBefore(qint64 ms)
{
    while (!readings_.empty() && readings_.at(0).ms < ms)
        readings_.popFront();
    // A run that is still running stops the loop, so it and every run after it stay, however old
    // they are.
    while (!runs_.empty() && !runs_.at(0).running() && runs_.at(0).endMs < ms)
        runs_.popFront();
}

} // namespace plot
