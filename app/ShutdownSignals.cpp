#include "app/ShutdownSignals.h"

#include "focuser/MotorSafety.h"

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the event loop through the pipe.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

void closeWindowOnTerminationSignals(QWidget *window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] auto got = ::read(signalPipe[1], &byte, 1);
        window->close();
    });
    // Every signal whose default action would end the program with the motor
    // running. A crash (SIGSEGV, SIGABRT, ...) is not among them: nothing can
    // safely call the adapter from inside one.
    handleTerminationSignals(onSignal);
    // A write to a closed pipe or socket fails with EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
}
