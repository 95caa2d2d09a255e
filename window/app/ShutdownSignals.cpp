#include "window/app/ShutdownSignals.h"

#include "focuser/MotorSafety.h"
#include "window/app/OrvaneFocus.h"
#include "window/app/ProcessEnd.h"

#include <QMetaObject>

#include <algorithm>
#include <csignal>

namespace {
bool isCrashSignal(int signal)
{
    return std::find(kCrashSignals.begin(), kCrashSignals.end(), signal) != kCrashSignals.end();
}
} // namespace

void closeWindowOnTerminationSignals(OrvaneFocus *window, std::function<void()> stopMotor)
{
    // On the signals' own thread, the motor already off (whatever the
    // window's thread is waiting on): the rest is the window's close, on its
    // own thread, when it gets there.
    const auto ending = [window](int signal) {
        // A crash signal sent from outside ends the process by that signal
        // once the window is closed; the others end it as the close does.
        if (isCrashSignal(signal))
            endProcessBySignal(signal);
        QMetaObject::invokeMethod(window, &OrvaneFocus::closeForEnding, Qt::QueuedConnection);
    };
    // Stopped as the signal's default action would, once the window has
    // ended what runs; the event loop goes on there when it is continued.
    const auto stop = [window, stopMotor] {
        QMetaObject::invokeMethod(
            window,
            [stopMotor] {
                stopMotor();
                std::raise(SIGSTOP);
            },
            Qt::QueuedConnection);
    };
    handOverSignals(ending, stop);
    // A write to a closed pipe or socket fails with EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
}
