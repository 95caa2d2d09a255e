#include "focuser/MotorSafety.h"

#include "adapter/CrashOff.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {
int signalPipe[2] = {-1, -1};

// What the thread that takes the signals runs: set once, before the thread
// starts.
struct SignalTakers {
    std::function<void(int)> ending;
    std::function<void()> stop;
};

SignalTakers &takers()
{
    static auto *instance = new SignalTakers;
    return *instance;
}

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
    endBySignal(number);
}

void waitForSignal()
{
    useCrashStackOnThisThread();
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
        if (isStopSignal(number)) {
            // The motor off at once; what runs ends where the program
            // says, before the process stops.
            adapter::crashOff();
            takers().stop();
            continue;
        }
        // The motor off at once, from here, with no lock and no wait for
        // another thread; then the program's own orderly end.
        adapter::endingOff();
        takers().ending(number);
    }
}

// Waits for the reader of standard output to go. poll() tells a hang-up or
// an error whatever events are asked for; a regular file or /dev/null never
// has either, so the thread then waits for good.
void watchOutput()
{
    useCrashStackOnThisThread();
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

// A crash signal another process sent (kill, a desktop's force-quit): no
// fault in this one, so it ends as a termination signal does, through the
// program's orderly end, and then by the signal. One this process raised
// itself (abort(), a failed check) is a crash.
bool sentFromOutside(const siginfo_t *info)
{
    return info && info->si_code <= 0 && info->si_pid != ::getpid() && signalPipe[1] >= 0;
}

// Only what is safe inside a signal handler: the adapter's off entry point,
// then the crash goes on - through the handler that was there before, if
// any, then the default action. The default action is put back first, and
// SA_NODEFER lets the raise through at once; a second fault inside the off
// call ends the process by that default action.
void onCrash(int signal, siginfo_t *info, void *context)
{
    if (sentFromOutside(info)) {
        onSignal(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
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
constexpr std::size_t kCrashStackBytes = 256 * 1024; // room for a sanitizer's larger frames too
alignas(16) char crashStack[kCrashStackBytes];

// Another thread's, for as long as the thread runs.
class ThreadCrashStack {
public:
    ThreadCrashStack() : memory_(new char[kCrashStackBytes])
    {
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = kCrashStackBytes;
        ::sigaltstack(&stack, nullptr);
    }
    ~ThreadCrashStack()
    {
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
    }
    ThreadCrashStack(const ThreadCrashStack &) = delete;
    ThreadCrashStack &operator=(const ThreadCrashStack &) = delete;

private:
    std::unique_ptr<char[]> memory_;
};
} // namespace

void useCrashStackOnThisThread()
{
    // The main thread has the one switchOffOnCrash() set.
    if (::getpid() == ::gettid())
        return;
    thread_local const ThreadCrashStack stack;
}

[[noreturn]] void endBySignal(int number)
{
    // As without a handler, but leave no core file (SIGQUIT's default):
    // nothing went wrong in this process.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(number);
    std::_Exit(128 + number);
}

std::vector<int> terminationSignals()
{
    std::vector<int> numbers(kTerminationSignals.begin(), kTerminationSignals.end());
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        numbers.push_back(signal);
    return numbers;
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
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
            ::sigaction(signal, &action, &previousCrashAction[signal]);
        }
        return true;
    }();
    (void)installed;
}

bool handOverSignals(std::function<void(int)> ending, std::function<void()> stop)
{
    switchOffOnCrash();
    if (signalPipe[1] >= 0 || ::pipe2(signalPipe, O_CLOEXEC) != 0)
        return false;
    takers().ending = std::move(ending);
    takers().stop = std::move(stop);
    handleTerminationSignals(onSignal);
    handleStopSignals(onSignal);
    // Threads started from here on inherit the mask; the waiting thread
    // lifts it for itself.
    const sigset_t set = signalsForTheWaitingThread();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(waitForSignal).detach();
    return true;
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
    if (!handOverSignals(endBy, stopStill))
        return;
    // SIGPIPE goes to the thread whose write failed, and on to the waiting
    // thread.
    install(SIGPIPE, onSignal, SA_RESTART);
    std::thread(watchOutput).detach();
}
