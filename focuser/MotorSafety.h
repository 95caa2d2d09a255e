// For the programs on the focuser core without a window (the INDI driver, the
// Alpaca server): every way such a program can end leaves the motor
// switched off:
//   - SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM;
//   - exit(), and for the INDI driver its server going away: libindi's
//     main() calls exit() at the end of
//     standard input, and a write to a closed standard output raises SIGPIPE.
//     A closed standard output is also watched for, as the driver may have
//     nothing to write for a whole polling period while the motor runs: its
//     hang-up counts as that SIGPIPE at once.
// The function given here runs once, before the process ends, whichever
// comes first. A signal is handled on a thread of its own, so it is served
// whatever the event loop is doing; the process then ends by that signal.
// Call it before any other thread starts: the termination signals are
// blocked in every thread but that one.
#pragma once

#include <array>
#include <csignal>
#include <functional>

// The signals whose default action ends the process and which a user, a
// service manager or the INDI server may send: every program on the core,
// the window too, switches the motor off on them.
inline constexpr std::array kTerminationSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// Installs `handler` for every termination signal, system calls restarted.
// The handler may do only async-signal-safe work (write to a pipe, say).
void handleTerminationSignals(void (*handler)(int));

void switchOffBeforeExit(std::function<void()> switchOff);
