#include "window/app/ProcessEnd.h"

#include "focuser/MotorSafety.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(int)> &currentEnd()
{
    static std::function<void(int)> end;
    return end;
}

std::atomic<int> endingSignal{0};
} // namespace

void EndProcess(int status)
{
    if (currentEnd()) {
        currentEnd()(status);
        return;
    }
    // Settings are already synced and the adapter closed; nothing else must
    // run, not even an operation that was waiting when the window closed.
    std::fflush(nullptr);
    if (const int signal = endingSignal.load())
        endBySignal(signal);
    std::_Exit(status);
}

void setProcessEnd(std::function<void(int)> end)
{
    currentEnd() = std::move(end);
}

void endProcessBySignal(int signal)
{
    endingSignal.store(signal);
}
