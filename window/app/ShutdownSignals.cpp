#include "window/app/ShutdownSignals.h"

#include "focuser/MotorSafety.h"

#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: wake the event loop through the pipe.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] auto written = ::write(signalPipe[0], &number, 1);
    errno = saved;
}
} // namespace

void closeWindowOnTerminationSignals(QWidget *window, std::function<void()> stopMotor)
{
    switchOffOnCrash();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, stopMotor] {
        unsigned char number = 0;
        if (::read(signalPipe[1], &number, 1) != 1)
            return;
        if (!isStopSignal(number)) {
            window->close();
            return;
        }
        // Stopped as the signal's default action would, once the motor is
        // off; the event loop goes on here when the program is continued.
        stopMotor();
        std::raise(SIGSTOP);
    });
    // Every signal whose default action would end the program with the motor
    // running.
    handleTerminationSignals(onSignal);
    handleStopSignals(onSignal);
    // A write to a closed pipe or socket fails with EPIPE instead.
    ::signal(SIGPIPE, SIG_IGN);
}
