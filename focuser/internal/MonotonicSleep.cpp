#include "focuser/internal/MonotonicSleep.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace focuser {

static_assert(Clock::is_steady);

void sleepUntil(Clock::time_point deadline)
{
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec =
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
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
