/*
 * Wakes libindi's loop through a nonblocking pipe whose read end the loop watches. Many writes can
 * fold into a single onWake_ call.
 */
#include "indi/LoopWakeup.h"

#include <libindi/indidevapi.h>

#include <fcntl.h>
#include <unistd.h>

LoopWakeup::LoopWakeup(std::function<void()> onWake) : onWake_(std::move(onWake))
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0)
        callbackId_ = IEAddCallback(pipe_[0], &LoopWakeup::readable, this);
}

LoopWakeup::~LoopWakeup()
{
    if (callbackId_ >= 0)
        IERmCallback(callbackId_);
    for (int fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
    }
}

void LoopWakeup::wake()
{
    // A full pipe already holds a wake-up the loop has yet to read.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipe_[1], &byte, 1);
}

void LoopWakeup::readable(int fd, void *self)
{
    char drain[64];
    // Empties the pipe until read fails, which happens at once because the pipe is nonblocking, so
    // bytes already seen do not wake the loop again.
    while (::read(fd, drain, sizeof drain) > 0) {}
    static_cast<LoopWakeup *>(self)->onWake_();
}
