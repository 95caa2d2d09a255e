#include "focuser/MotorSafety.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {
int signalPipe[2] = {-1, -1};

// Made on first use, as the driver's device is set up by another file's
// static initialisation, and never destroyed, as a signal may come while the
// process ends.
struct PendingSwitchOff {
    std::mutex mutex;
    std::function<void()> switchOff; // empty once it has run
};

PendingSwitchOff &pending()
{
    static auto *instance = new PendingSwitchOff;
    return *instance;
}

void switchOffOnce()
{
    PendingSwitchOff &p = pending();
    const std::lock_guard lock(p.mutex);
    if (p.switchOff)
        std::exchange(p.switchOff, nullptr)();
}

// The signals sent to the process to end it. Only the waiting thread takes
// them: in libindi's event loop they would interrupt its wait, which it
// treats as a fatal error.
sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTerminationSignals)
        sigaddset(&set, signal);
    return set;
}

// Only async-signal-safe work here: hand the signal to the waiting thread.
void onSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &number, 1);
}

void waitForSignal()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    unsigned char number = 0;
    ssize_t got = 0;
    do {
        got = ::read(signalPipe[0], &number, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1)
        return;
    switchOffOnce();
    // End by the signal itself, as without a handler, but leave no core file
    // (SIGQUIT's default): nothing went wrong.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);
}

// Waits for the reader of standard output to go. poll() tells a hang-up or
// an error whatever events are asked for; a regular file or /dev/null never
// has either, so the thread then waits for good.
void watchOutput()
{
    pollfd output{STDOUT_FILENO, 0, 0};
    int ready = 0;
    do {
        ready = ::poll(&output, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready == 1 && (output.revents & (POLLHUP | POLLERR)))
        onSignal(SIGPIPE); // as the next write would: the motor off, then the end
}
} // namespace

void handleTerminationSignals(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kTerminationSignals)
        ::sigaction(signal, &action, nullptr);
}

void switchOffBeforeExit(std::function<void()> switchOff)
{
    {
        PendingSwitchOff &p = pending();
        const std::lock_guard lock(p.mutex);
        p.switchOff = std::move(switchOff);
    }
    std::atexit(switchOffOnce);
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    handleTerminationSignals(onSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
    // Threads started from here on inherit the mask; the waiting thread
    // lifts it for itself. SIGPIPE goes to the thread whose write failed.
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignal).detach();
    std::thread(watchOutput).detach();
}
