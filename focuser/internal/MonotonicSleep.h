// Sleeping to an absolute moment on the monotonic clock. The core's clock is
// std::chrono::steady_clock, which on Linux reads CLOCK_MONOTONIC, so its
// time points are the deadlines clock_nanosleep takes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace focuser {

using Clock = std::chrono::steady_clock;

// Returns at `deadline` or, if that has passed, at once; a signal does not
// cut the sleep short.
void sleepUntil(Clock::time_point deadline);

// The same, but returns early once `word` no longer holds `seen`: another
// thread changed it with wakeAll(). Without a lock, so that a sleeper of
// raised priority never waits for one that an ordinary thread holds. It may
// also return early for no reason: callers check their deadline again.
void sleepUntil(Clock::time_point deadline, const std::atomic<std::uint32_t> &word, std::uint32_t seen);
// Changes `word` and wakes every thread sleeping on it.
void wakeAll(std::atomic<std::uint32_t> &word);

// Asks the kernel to wake this thread at its deadlines as exactly as it can
// instead of gathering wake-ups (the default slack is 50 microseconds).
void tightenTimerSlack();

// Asks for this thread to run before ordinary ones: real-time (FIFO)
// scheduling at a low real-time priority, else a raised nice level. Either
// needs a permission (RLIMIT_RTPRIO, RLIMIT_NICE or CAP_SYS_NICE); without
// it the thread keeps its ordinary priority. True when something was granted.
bool raiseTimingPriority();

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

inline Clock::time_point plusMs(Clock::time_point t, double ms)
{
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace focuser
