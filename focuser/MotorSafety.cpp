#include "focuser/MotorSafety.h"

#include "adapter/CrashOff.h"

#include <algorithm>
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
    std::function<void()> interrupt;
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

void interruptBeforeStop()
{
    PendingSwitchOff &p = pending();
    const std::lock_guard lock(p.mutex);
    if (p.switchOff && p.interrupt)
        p.interrupt();
}

// The signals sent to the process to end or stop it. Only the waiting thread
// takes them: in libindi's event loop they would interrupt its wait, which it
// treats as a fatal error.
sigset_t signalsForTheWaitingThread()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : terminationSignals())
        sigaddset(&set, signal);
    for (int signal : kStopSignals)
        sigaddset(&set, signal);
    return set;
}

void install(int signal, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

// Only async-signal-safe work here: hand the signal to the waiting thread.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

// Stops the process as the stop signal's default action would, once
// nothing runs any more; it goes on here when it is continued.
void stopStill()
{
    interruptBeforeStop();
    std::raise(SIGSTOP);
}

[[noreturn]] void endBy(int number)
{
    switchOffOnce();
    // End by the signal itself, as without a handler, but leave no core file
    // (SIGQUIT's default): nothing went wrong.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);
}

void waitForSignal()
{
    const sigset_t set = signalsForTheWaitingThread();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
        unsigned char number = 0;
        ssize_t got = 0;
        do {
            got = ::read(signalPipe[0], &number, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1)
            return;
        if (!isStopSignal(number))
            endBy(number);
        stopStill();
    }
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

constexpr unsigned kMostCrashOffSeconds = 2;

// What handled each crash signal before (a sanitizer's report, say): it
// runs after the motor is off. Written once, before the handler is set.
struct sigaction previousCrashAction[NSIG];

// Only what is safe inside a signal handler: the adapter's off entry point,
// then the crash goes on - through the handler that was there before, if
// any, then the default action. SA_RESETHAND has put the default action
// back, and SA_NODEFER lets the raise through at once; a second fault inside
// the off call ends the process by that default action.
void onCrash(int signal, siginfo_t *info, void *context)
{
    // Should the library hang in its off call (the crash came from inside
    // it, holding a lock of its own), the process still ends soon.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(kMostCrashOffSeconds);
    adapter::crashOff();
    const struct sigaction &previous = previousCrashAction[signal];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A stack of its own for the crash handler: a stack overflow leaves none.
constexpr std::size_t kCrashStackBytes = 64 * 1024;
alignas(16) char crashStack[kCrashStackBytes];
} // namespace

std::vector<int> terminationSignals()
{
    std::vector<int> signals(kTerminationSignals.begin(), kTerminationSignals.end());
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
    return signals;
}

bool isStopSignal(int signal)
{
    return std::find(kStopSignals.begin(), kStopSignals.end(), signal) != kStopSignals.end();
}

void handleTerminationSignals(void (*handler)(int))
{
    for (int signal : terminationSignals())
        install(signal, handler, SA_RESTART);
}

void handleStopSignals(void (*handler)(int))
{
    for (int signal : kStopSignals)
        install(signal, handler, SA_RESTART);
}

void switchOffOnCrash()
{
    static const bool installed = [] {
        stack_t stack{};
        stack.ss_sp = crashStack;
        stack.ss_size = sizeof crashStack;
        ::sigaltstack(&stack, nullptr);
        for (int signal : kCrashSignals) {
            struct sigaction action {};
            action.sa_sigaction = onCrash;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
            ::sigaction(signal, &action, &previousCrashAction[signal]);
        }
        return true;
    }();
    (void)installed;
}

void switchOffBeforeExit(std::function<void()> switchOff, std::function<void()> interrupt)
{
    {
        PendingSwitchOff &p = pending();
        const std::lock_guard lock(p.mutex);
        p.switchOff = std::move(switchOff);
        p.interrupt = std::move(interrupt);
    }
    std::atexit(switchOffOnce);
    switchOffOnCrash();
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    handleTerminationSignals(onSignal);
    handleStopSignals(onSignal);
    install(SIGPIPE, onSignal, SA_RESTART);
    // Threads started from here on inherit the mask; the waiting thread
    // lifts it for itself. SIGPIPE goes to the thread whose write failed.
    const sigset_t set = signalsForTheWaitingThread();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignal).detach();
    std::thread(watchOutput).detach();
}
