/*
 * Chooses where the plot's axes put their ticks. Position ticks use the smallest step of 1, 2 or 5
 * times a power of ten that gives at most `most` ticks; the search starts one decade below the
 * even spacing. Time ticks use the first step in a fixed ladder, from one second to a day, that
 * fits within `most`; the last step is kept even if too many ticks fit, and the list is then cut
 * at `most`. Time ticks are aligned to the local clock by shifting by the UTC offset before
 * rounding, then shifting back.
 */
#include "window/plot/PlotTicks.h"

#include <cmath>

namespace plot {
namespace {
// The micrometer's last digit: a finer tick would mark what it cannot show.
constexpr double kFinestStep = 0.0001;
// Against rounding: 4.9999999 / 0.0001 counts as 50000.
constexpr double kSlack = 1e-7;

qint64 firstMultiple(double low, double step)
{
    // The slack keeps a multiple that rounding nudged just past `low` (a quotient of 5.00000005)
    // counted as 5, not 6.
    return qint64(std::ceil(low / step - kSlack));
}

qint64 lastMultiple(double high, double step)
{
    return qint64(std::floor(high / step + kSlack));
}

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kClockSteps[] = {kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
                                  kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
                                  kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   24 * kHour};

// The first whole step at or after `ms`, on a clock `offsetMs` ahead.
qint64 firstOnStep(qint64 ms, qint64 step, qint64 offsetMs)
{
    // Aligned in local time. With a +1 h offset and 15-minute steps, a local time of 10:07 rounds
    // up to 10:15, and the offset is then taken off again.
    const qint64 local = ms + offsetMs;
    qint64 whole = local / step * step;
    if (whole < local)
        whole += step;
    return whole - offsetMs;
}
} // namespace

ValueTicks valueTicks(double low, double high, int most)
{
    ValueTicks ticks;
    if (!(high > low) || most < 1 || !std::isfinite(low) || !std::isfinite(high))
        return ticks;
    // The spacing if exactly `most` ticks were spread over the range.
    const double coarsest = (high - low) / most;
    // One power of ten below the coarsest spacing, up to where they fit.
    double power = std::pow(10.0, std::floor(std::log10(coarsest)) - 1);
    // The loop returns from inside once the count fits. Example: 0..1 with most 5 tries 0.01,
    // 0.02, 0.05, 0.1 and 0.2 (6 ticks), then picks 0.5, giving 0, 0.5 and 1.
    for (;; power *= 10) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double step = mantissa * power;
            // The (1 - kSlack) factor still admits a 0.0001 step that floating point computed a
            // hair below 0.0001.
            if (step < kFinestStep * (1 - kSlack))
                continue;
            const qint64 first = firstMultiple(low, step);
            const qint64 last = lastMultiple(high, step);
            if (last - first + 1 > most)
                continue;
            ticks.step = step;
            // A step of 0.5 needs 1 decimal, 0.0002 needs 4, and 5 or more needs 0.
            ticks.decimals = std::max(0, -int(std::floor(std::log10(step) + kSlack)));
            for (qint64 k = first; k <= last; ++k)
                ticks.values << double(k) * step;
            return ticks;
        }
    }
}

ClockTicks clockTicks(qint64 fromMs, qint64 toMs, int most, int utcOffsetSeconds)
{
    ClockTicks ticks;
    if (toMs <= fromMs || most < 1)
        return ticks;
    const qint64 offsetMs = qint64(utcOffsetSeconds) * 1000;
    for (const qint64 step : kClockSteps) {
        const qint64 first = firstOnStep(fromMs, step, offsetMs);
        const qint64 count = first > toMs ? 0 : (toMs - first) / step + 1;
        // The coarsest step is accepted even when it gives too many ticks; the loop below then
        // stops at `most`.
        if (count > most && step != kClockSteps[std::size(kClockSteps) - 1])
            continue;
        ticks.stepMs = step;
        ticks.showSeconds = step < kMinute;
        for (qint64 t = first; t <= toMs && ticks.ms.size() < most; t += step)
            ticks.ms << t;
        return ticks;
    }
    return ticks;
}

} // namespace plot
