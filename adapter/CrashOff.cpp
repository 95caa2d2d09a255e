/*
 * Keeps the motor-off pointer and an ending flag in lock-free atomics, so a signal handler can
 * stop the motor without a lock.
 */
#include "adapter/CrashOff.h"

#include <atomic>

namespace adapter {

namespace {
std::atomic<ZelcorVoidFn> armed{nullptr};
static_assert(std::atomic<ZelcorVoidFn>::is_always_lock_free, "a signal handler reads it");
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler writes it");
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

bool endingOff()
{
    // The flag is set before the off, so a start that slips past its first check still sees the
    // ending afterwards.
    ending.store(true);
    return crashOff();
}

bool isEnding()
{
    return ending.load();
}

} // namespace adapter
