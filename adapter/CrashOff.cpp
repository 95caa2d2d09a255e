#include "adapter/CrashOff.h"

#include <atomic>

namespace adapter {

namespace {
std::atomic<ZelcorVoidFn> armed{nullptr};
static_assert(std::atomic<ZelcorVoidFn>::is_always_lock_free, "a signal handler reads it");
} // namespace

void armCrashOff(ZelcorVoidFn motorOff)
{
    armed.store(motorOff);
}

void disarmCrashOff(ZelcorVoidFn motorOff)
{
    armed.compare_exchange_strong(motorOff, nullptr);
}

bool crashOff()
{
    const ZelcorVoidFn motorOff = armed.load();
    if (!motorOff)
        return false;
    motorOff();
    return true;
}

} // namespace adapter
