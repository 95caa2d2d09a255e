/*
 * Makes one switch-off callback run once before the process ends, either at normal exit or on
 * SIGTERM, SIGINT, SIGHUP or SIGPIPE. A signal handler writes the signal number into a pipe. A
 * detached thread reads it, runs the switch-off under the mutex, then ends the process by that
 * signal.
 */
#include "indi/MotorSafety.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

std::mutex guard;
std::function<void()> pendingSwitchOff; // empty once it has run
int signalPipe[2] = {-1, -1};

void switchOffOnce()
{
    const std::lock_guard lock(guard);
    if (pendingSwitchOff)
        std::exchange(pendingSwitchOff, nullptr)();
}

// Only async-signal-safe work here: hand the signal to the waiting thread.
void onSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &number, 1);
}

void waitForSignal()
{
    unsigned char number = 0;
    ssize_t got = 0;
    do {
        got = ::read(signalPipe[0], &number, 1);
    } while (got < 0 && errno == EINTR);
    // On end of file or a read error the thread returns without switching off.
    if (got != 1)
        return;
    switchOffOnce();
    // End by the signal itself, as without a handler.
    std::signal(number, SIG_DFL);
    std::raise(number);
    // Reached only if the raised signal does not end the process; the exit status is 128 plus the
    // signal number.
    std::_Exit(128 + number);
}
} // namespace

void switchOffBeforeExit(std::function<void()> switchOff)
{
    pendingSwitchOff = std::move(switchOff);
    std::atexit(switchOffOnce);
    // If the pipe cannot be made, no handlers are installed and only the atexit path remains.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    std::thread(waitForSignal).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts in other threads resume.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}
