// The signals a test table sends to a program on the focuser core: every one
// whose default action ends the process and that can be caught, the crash
// signals, and the ones that stop it. Only QtCore (and Qt Test's tables).
#pragma once

#include <QByteArray>
#include <QList>
#include <QTest>

#include <sys/types.h>

#include <utility>

struct SignalCase {
    QByteArray name; // "SIGTERM", "SIGRTMIN+0", ...
    int number = 0;
};

// kTerminationSignals of the program, and the first and last real-time
// signals.
QList<SignalCase> endingSignals();
QList<SignalCase> crashSignals();
QList<SignalCase> stopSignals();

// A crash while the motor runs: a crash signal sent from outside (row
// "SIGSEGV sent": no fault in the program, which ends as on a termination
// signal, then by that signal), or raised inside the program by the
// simulated adapter (row "SIGSEGV inside"), as the settings in
// `environment` make it.
struct CrashCase {
    QByteArray row;
    int number = 0;
    bool inside = false;
    QList<std::pair<QString, QString>> environment;
};
QList<CrashCase> crashCases();
// Crashes inside adapter calls the core makes on threads of its own once a
// move has begun (the servers' moves read the micrometer and time their
// runs): a fault while the simulated adapter logs a read (the handler's off
// must not wait for the log), and a stack overflow in a read or in an off
// (the handler needs a stack of its own on every thread).
QList<CrashCase> threadCrashCases();

// A table of the stop signals: a row for each, its number in `column`.
inline void addStopSignalRows(const char *column)
{
    QTest::addColumn<int>(column);
    for (const SignalCase &s : stopSignals())
        QTest::addRow("%s", s.name.constData()) << s.number;
}

// Waits until the process shows as stopped (or, with `stopped` false, as no
// longer stopped) in /proc, up to timeoutMs.
bool waitForStopState(pid_t pid, bool stopped, int timeoutMs = 5000);
