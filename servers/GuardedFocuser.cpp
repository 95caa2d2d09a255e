#include "servers/GuardedFocuser.h"

namespace servers {

bool GuardedFocuser::start(const std::function<bool(focuser::Focuser &)> &call)
{
    const std::lock_guard lock(mutex_);
    return !halted_ && call(focuser_);
}

void GuardedFocuser::halt()
{
    // Off first, before waiting for the lock: a start in progress may hold it
    // for as long as opening the adapter takes.
    focuser_.stop();
    const std::lock_guard lock(mutex_);
    halted_ = true;
    focuser_.stop();
    focuser_.close();
}

} // namespace servers
