// The targets of the go-to table: a random walk from kStart (or another
// start) with steps of kNearest to kFarthest units either way, within
// kLowest..kHighest, each target with four decimals as the micrometer shows.
// From a start outside that range the walk first steps towards it. The same
// seed gives both methods the same targets.
#pragma once

#include <QList>
#include <QRandomGenerator>

#include <cmath>

namespace bench {

inline constexpr double kStart = 6.0;
inline constexpr double kNearest = 0.005;
inline constexpr double kFarthest = 0.2;
inline constexpr double kLowest = 2.0;
inline constexpr double kHighest = 10.0;
inline constexpr quint32 kTargetSeed = 20240611;

inline QList<double> targetWalk(int count, double start = kStart)
{
    QRandomGenerator random(kTargetSeed);
    QList<double> targets;
    double from = start;
    for (int i = 0; i < count; ++i) {
        double step = kNearest + random.generateDouble() * (kFarthest - kNearest);
        if (random.bounded(2) == 0)
            step = -step;
        if (from + step < kLowest || from + step > kHighest)
            step = -step;
        if (from < kLowest || from > kHighest)
            step = from < kLowest ? std::fabs(step) : -std::fabs(step);
        from = std::round((from + step) * 1e4) / 1e4;
        targets << from;
    }
    return targets;
}

} // namespace bench
