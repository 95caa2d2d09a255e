// The motor switched off on every ending, for every program on the focuser
// core. The window takes the signal sets, their handlers and the crash
// handler from here (a termination signal closes it as its close button
// does); the programs without a window (the INDI driver, the Alpaca server)
// take switchOffBeforeExit as well. Every way a program can end leaves the
// motor switched off:
//   - every signal whose default action ends the process and that can be
//     caught (kTerminationSignals and the real-time signals);
//   - a crash (kCrashSignals): a last-resort handler sends the adapter's own
//     off command, with nothing that locks or allocates, then lets the crash
//     go on with its default action (core file, exit status). It runs on a
//     stack of its own in every thread the programs start, so that a stack
//     overflow is covered too. A crash signal sent by another process (no
//     fault in this one) ends the program as a termination signal does.
//   - exit(), and for the INDI driver its server going away: libindi's
//     main() calls exit() at the end of
//     standard input, and a write to a closed standard output raises SIGPIPE.
//     A closed standard output is also watched for, as the driver may have
//     nothing to write for a whole polling period while the motor runs: its
//     hang-up counts as that SIGPIPE at once.
// The stop signals (kStopSignals: Ctrl-Z in the terminal, a background read
// or write) end what runs, as an abort does, before the process stops; it
// stands still when it is continued.
// SIGKILL and a loss of power cannot be caught: the adapter's own behaviour,
// or a watchdog outside the process, must cover those.
//
// The function given here runs once, before the process ends, whichever
// comes first. A signal is handled on a thread of its own, so it is served
// whatever the event loop is doing: that thread sends the adapter's off
// command at once (as the crash handler does, with no lock), then runs the
// orderly end; the process then ends by that signal.
// Call it before any other thread starts: the termination and stop signals
// are blocked in every thread but that one.
#pragma once

#include <array>
#include <csignal>
#include <functional>
#include <vector>

// The signals whose default action ends the process and which a user, a
// service manager, the INDI server or the system may send: every program on
// the core, the window too, switches the motor off on them and ends.
inline constexpr std::array kTerminationSignals{SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// The signals of a fault in the process itself (SIGSYS too: a refused system
// call comes to the thread that made it). They cannot wait for another
// thread: a blocked one would end the process at once.
inline constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// The signals whose default action stops the process.
inline constexpr std::array kStopSignals{SIGTSTP, SIGTTIN, SIGTTOU};

// kTerminationSignals and every real-time signal (whose default action ends
// the process as well).
std::vector<int> terminationSignals();
bool isStopSignal(int signal);

// Installs `handler` for every termination signal, system calls restarted.
// The handler may do only async-signal-safe work (write to a pipe, say).
void handleTerminationSignals(void (*handler)(int));
// The same for the stop signals.
void handleStopSignals(void (*handler)(int));

// The last-resort handler for kCrashSignals, on an alternate signal stack
// (for the calling thread: call it on the main thread), so that a stack
// overflow is covered too. Calling it again does nothing more.
void switchOffOnCrash();

// An alternate signal stack for the calling thread, for as long as it runs:
// every thread the programs start calls it first (nothing on the main
// thread, which has switchOffOnCrash's).
void useCrashStackOnThisThread();

// Every termination and stop signal, and a crash signal sent by another
// process, taken on a thread of its own (started here), which sends the
// adapter's off command at once and then calls `ending(signal)`, or for a
// stop signal `stop()`. The crash handler is set too. Call it before any
// other thread of the program's starts: the signals are blocked in every
// thread but that one. False, with nothing set, when it was done before or
// no pipe could be made.
bool handOverSignals(std::function<void(int signal)> ending, std::function<void()> stop);

// Ends the process by `signal`, as its default action would, without a core
// file.
[[noreturn]] void endBySignal(int signal);

// `switchOff` ends the program's use of the adapter for good; `interrupt`
// ends what runs (as an abort does) before a stop signal stops the process.
void switchOffBeforeExit(std::function<void()> switchOff, std::function<void()> interrupt);
// Runs `switchOff` now, once, as exit() would: for a program that sees its
// end coming before a library calls exit(), so that the end runs while
// every library's statics still stand.
void switchOffBeforeExitNow();
