#include "focuser/internal/MonotonicSleep.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include <linux/futex.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace focuser {

static_assert(Clock::is_steady);

namespace {
timespec timespecOf(Clock::time_point t)
{
    const auto sinceEpoch = t.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec =
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    return until;
}

// The futex calls take the word's address as a plain 32-bit integer.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t)
              && std::atomic<std::uint32_t>::is_always_lock_free);
} // namespace

void sleepUntil(Clock::time_point deadline)
{
    const timespec until = timespecOf(deadline);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

void sleepUntil(Clock::time_point deadline, const std::atomic<std::uint32_t> &word, std::uint32_t seen)
{
    // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC, as
    // clock_nanosleep does above.
    const timespec until = timespecOf(deadline);
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t *>(&word), FUTEX_WAIT_BITSET_PRIVATE, seen, &until, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void wakeAll(std::atomic<std::uint32_t> &word)
{
    word.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void tightenTimerSlack()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

bool raiseTimingPriority()
{
    // Low among real-time priorities: above every ordinary thread, below
    // whatever the system itself runs in real time.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return true;
    constexpr int kRaisedNice = -10;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRaisedNice) == 0;
}

} // namespace focuser
