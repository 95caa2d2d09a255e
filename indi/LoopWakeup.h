// Wakes libindi's event loop from another thread. The focuser core reports
// on its own thread, but everything that writes INDI messages must run on the
// loop's thread: the core's callbacks only wake the loop, which then reads
// the core's status itself.
#pragma once

#include <functional>

class LoopWakeup {
public:
    // `onWake` runs on the loop's thread after one or more wake() calls.
    explicit LoopWakeup(std::function<void()> onWake);
    ~LoopWakeup();
    LoopWakeup(const LoopWakeup &) = delete;
    LoopWakeup &operator=(const LoopWakeup &) = delete;

    // Any thread; never blocks.
    void wake();

private:
    static void readable(int fd, void *self);

    std::function<void()> onWake_;
    int pipe_[2] = {-1, -1};
    int callbackId_ = -1;
};
