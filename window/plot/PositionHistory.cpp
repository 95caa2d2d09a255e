#include "window/plot/PositionHistory.h"

namespace plot {

void PositionHistory::add(qint64 ms, double position, Source source)
{
    readings_.push({ms, position, source});
    dropBefore(ms - kKeptMs);
}

void PositionHistory::addGap(qint64 ms)
{
    // One gap stands for a run of failed readings.
    if (!readings_.empty() && !readings_.at(readings_.size() - 1).read)
        return;
    readings_.push({ms, 0, Source::Read, false});
    dropBefore(ms - kKeptMs);
}

void PositionHistory::motorStarted(qint64 ms, bool forward)
{
    // A start while running (a reversal) ends the run before it.
    motorStopped(ms);
    runs_.push({ms, -1, forward});
    dropBefore(ms - kKeptMs);
}

void PositionHistory::motorStopped(qint64 ms)
{
    if (!runs_.empty() && runs_.at(runs_.size() - 1).endMs < 0)
        runs_.last().endMs = ms;
}

qsizetype PositionHistory::firstReadingFrom(qint64 ms) const
{
    // The readings come in time order.
    qsizetype low = 0;
    qsizetype high = readings_.size();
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
    while (!runs_.empty() && runs_.at(0).endMs >= 0 && runs_.at(0).endMs < ms)
        runs_.popFront();
}

} // namespace plot
