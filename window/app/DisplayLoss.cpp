/*
 * Calls adapter::endingOff on exit() or when the guard is destroyed, and on the application's
 * thread lets the stored window's Display_Lost run.
 */
#include "window/app/DisplayLoss.h"

#include "adapter/CrashOff.h"
#include "window/app/OrvaneFocus.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<OrvaneFocus *> exitingWindow{nullptr};

void onExit()
{
    adapter::endingOff();
    // Exchanging in null makes Display_Lost run at most once, whichever comes first: exit() or the
    // destructor.
    OrvaneFocus *window = exitingWindow.exchange(nullptr);
    if (window && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        window->Display_Lost();
}
} // namespace

CloseAdapterOnExit::CloseAdapterOnExit(OrvaneFocus &window)
{
    exitingWindow.store(&window);
    // Being static, this registers onExit with atexit only once; later guards only replace the
    // stored window.
    static const bool registered = std::atexit(onExit) == 0;
    (void)registered;
}

CloseAdapterOnExit::~CloseAdapterOnExit()
{
    onExit();
}
