/*
 * Builds the signal tables that test rows iterate over and waits on a process's stop state through
 * /proc. crashCases() pairs every crash signal sent from outside with two rows raised inside the
 * simulator via ZELCOR_SIM_CRASH_SIGNAL. threadCrashCases() adds rows that fault or overflow
 * inside named adapter calls through simulator environment settings. waitForStopState() polls the
 * state letter every 10 ms until it matches the wanted state or the deadline passes.
 */
#include "support/SignalCases.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>

QList<SignalCase> endingSignals()
{
    return {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},       {"SIGHUP", SIGHUP},     {"SIGQUIT", SIGQUIT},
            {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},   {"SIGVTALRM", SIGVTALRM},
            {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},   {"SIGIO", SIGIO},
            {"SIGPWR", SIGPWR},   {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX}};
}

QList<SignalCase> crashSignals()
{
    return {{"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL},
            {"SIGABRT", SIGABRT}, {"SIGTRAP", SIGTRAP}, {"SIGSYS", SIGSYS}};
}

QList<SignalCase> stopSignals()
{
    return {{"SIGTSTP", SIGTSTP}, {"SIGTTIN", SIGTTIN}, {"SIGTTOU", SIGTTOU}};
}

namespace {
std::pair<QString, QString> crashSignalSetting(int number)
{
    // The value is the signal's decimal number, for SIGSEGV on Linux "11".
    return {QStringLiteral("ZELCOR_SIM_CRASH_SIGNAL"), QString::number(number)};
}
} // namespace

QList<CrashCase> crashCases()
{
    QList<CrashCase> cases;
    for (const SignalCase &s : crashSignals())
        cases.append({s.name + " sent", s.number, false, {}});
    cases.append({"SIGSEGV inside", SIGSEGV, true, {crashSignalSetting(SIGSEGV)}});
    cases.append({"SIGABRT inside", SIGABRT, true, {crashSignalSetting(SIGABRT)}});
    return cases;
}

QList<CrashCase> threadCrashCases()
{
    // Both fault rows pair this setting with the crash signal, so the fault is tied to the
    // Zelcor_MicPosition call.
    const std::pair<QString, QString> inRead{QStringLiteral("ZELCOR_SIM_CRASH_IN"),
                                             QStringLiteral("Zelcor_MicPosition")};
    return {{"SIGSEGV while a read is logged", SIGSEGV, true, {crashSignalSetting(SIGSEGV), inRead}},
            {"SIGBUS while a read is logged", SIGBUS, true, {crashSignalSetting(SIGBUS), inRead}},
            {"stack overflow in a read",
             SIGSEGV,
             true,
             {{QStringLiteral("ZELCOR_SIM_OVERFLOW_IN"), QStringLiteral("Zelcor_MicPosition")}}},
            {"stack overflow in an off",
             SIGSEGV,
             true,
             {{QStringLiteral("ZELCOR_SIM_OVERFLOW_IN"), QStringLiteral("Zelcor_FocuserOff")}}}};
}

namespace {
// The state letter of /proc/<pid>/stat: 'T' while stopped by a signal.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks; the state follows its end.
    const qsizetype close = line.lastIndexOf(')');
    // A line too short after the ')' or with no ')' gives '?', as does a file that cannot be
    // opened.
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
}
} // namespace

bool waitForStopState(pid_t pid, bool stopped, int timeoutMs)
{
    // The deadline is only checked after a failed test, so the state is read at least once even
    // with timeoutMs 0.
    const QDeadlineTimer deadline(timeoutMs);
    // '?' is not 'T', so with `stopped` false an unreadable or vanished process satisfies the wait
    // at once.
    while ((processState(pid) == 'T') != stopped) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}
