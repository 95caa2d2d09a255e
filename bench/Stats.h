// Summaries of a sample of measurements, and the processor time the process
// has used.
#pragma once

#include <QList>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <sys/resource.h>

namespace bench {

// The value below which `share` (0..1) of the sample lies, by nearest rank.
inline double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const auto rank = qsizetype(std::ceil(share * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

inline double median(const QList<double> &values)
{
    return percentile(values, 0.5);
}

inline double maximum(const QList<double> &values)
{
    return values.isEmpty() ? std::nan("") : *std::max_element(values.begin(), values.end());
}

inline double mean(const QList<double> &values)
{
    return values.isEmpty() ? std::nan("") : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// User and system time of this process so far, in seconds.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace bench
