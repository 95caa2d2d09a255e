// The signals a test table sends to a program on the focuser core: every one
// whose default action ends the process and that can be caught, the crash
// signals, and the ones that stop it. Only QtCore.
#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

struct SignalCase {
    QByteArray name; // "SIGTERM", "SIGRTMIN+0", ...
    int number = 0;
};

// kTerminationSignals of the program, and the first and last real-time
// signals.
QList<SignalCase> endingSignals();
QList<SignalCase> crashSignals();
QList<SignalCase> stopSignals();

// Waits until the process shows as stopped (or, with `stopped` false, as no
// longer stopped) in /proc, up to timeoutMs.
bool waitForStopState(pid_t pid, bool stopped, int timeoutMs = 5000);
