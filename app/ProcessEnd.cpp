#include "app/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void()> &currentEnd()
{
    static std::function<void()> end;
    return end;
}
} // namespace

void EndProcess()
{
    if (currentEnd()) {
        currentEnd()();
        return;
    }
    // Settings are already synced and the adapter closed; nothing else must
    // run, not even an operation that was waiting when the window closed.
    std::fflush(nullptr);
    std::_Exit(0);
}

void setProcessEnd(std::function<void()> end)
{
    currentEnd() = std::move(end);
}
