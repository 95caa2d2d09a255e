// A front end's way into the focuser core. Whatever can open the adapter or
// start the motor goes through start(), under one lock with halt(): once the
// process has begun to end, nothing can switch the motor on again.
#pragma once

#include "focuser/Focuser.h"

#include <functional>
#include <mutex>

namespace servers {

class GuardedFocuser {
public:
    // Runs `call` unless halted; false when halted or when it returns false.
    bool start(const std::function<bool(focuser::Focuser &)> &call);
    // Motor off, adapter closed, every later start refused. Any thread.
    // While the adapter refuses the off, the adapter stays open and the off
    // is sent again for as long as the process lives.
    void halt();

    // Reading the core and stopping it are safe at any time, from any thread.
    focuser::Focuser &core() { return focuser_; }

private:
    std::mutex mutex_;
    bool halted_ = false;
    focuser::Focuser focuser_;
};

} // namespace servers
