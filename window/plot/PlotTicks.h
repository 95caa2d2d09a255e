// Where the position plot puts its ticks, without widgets: positions on
// round values (1, 2 or 5 times a power of ten, never finer than the
// micrometer's last digit), times on round times of the local clock.
#pragma once

#include <QList>
#include <QtGlobal>

namespace plot {

struct ValueTicks {
    QList<double> values; // low to high, each a whole multiple of step
    double step = 0;
    int decimals = 0; // what a label needs to show the step
};

// At most `most` ticks within [low, high], as close together as that allows.
ValueTicks valueTicks(double low, double high, int most);

struct ClockTicks {
    QList<qint64> ms;         // wall-clock ms since the epoch, oldest first
    qint64 stepMs = 0;        // 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12 h
    bool showSeconds = false; // labels need the seconds
};

// At most `most` ticks within [fromMs, toMs] (wall-clock ms since the epoch)
// on whole steps of the local clock, which runs `utcOffsetSeconds` ahead of
// UTC.
ClockTicks clockTicks(qint64 fromMs, qint64 toMs, int most, int utcOffsetSeconds);

} // namespace plot
