/*
 * Sleeps until an absolute monotonic deadline and narrows this thread's timer slack, so that waits
 * end close to when they are due.
 */
#include "focuser/MonotonicSleep.h"

#include <cerrno>
#include <ctime>

#include <sys/prctl.h>

namespace focuser {

static_assert(Clock::is_steady);

void sleepUntil(Clock::time_point deadline)
{
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    // The deadline is absolute, so restarting after a signal does not make the sleep longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void tightenTimerSlack()
{
    // This sets the calling thread's timer slack to 1 ns.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace focuser
