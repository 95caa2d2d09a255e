/*
 * Parses the simulator's call log into SimCall records and derives motor runs and counts from
 * them. readSimCallLog() skips any line lacking a number and a name. motorRuns() walks the calls
 * in order, closing a run at an off, reset, close or opposite start and opening one at each new
 * start. The remaining helpers count calls over the parsed list.
 */
#include "support/SimCallLog.h"

#include <QFile>

QList<SimCall> readSimCallLog(const QString &path)
{
    QList<SimCall> calls;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        bool ok = false;
        SimCall call;
        call.ms = fields.value(0).toDouble(&ok);
        if (!ok || fields.size() < 2)
            continue; // a line still being written
        call.name = QString::fromLatin1(fields[1]);
        if (fields.size() > 2)
            call.argument = fields[2].toInt();
        calls.append(call);
    }
    return calls;
}

QList<MotorRun> motorRuns(const QList<SimCall> &calls)
{
    QList<MotorRun> runs;
    // A run is open while the last run has no off time.
    const auto running = [&runs] { return !runs.isEmpty() && !runs.last().offMs; };
    for (const SimCall &call : calls) {
        const bool forward = call.name == QLatin1String("Zelcor_FocuserForward");
        const bool reverse = call.name == QLatin1String("Zelcor_FocuserReverse");
        const bool stop = call.name == QLatin1String("Zelcor_FocuserOff") || call.name == QLatin1String("Zelcor_Reset")
                          || call.name == QLatin1String("Zelcor_Close");
        // Forward at 10, Forward at 50, Off at 90 makes a single run from 10 to 90.
        if ((forward || reverse) && running() && runs.last().forward == forward)
            continue; // the same direction again: the run goes on
        if ((forward || reverse || stop) && running())
            runs.last().offMs = call.ms;
        if (forward || reverse)
            runs.append(MotorRun{call.ms, std::nullopt, forward});
    }
    return runs;
}

bool endsWithMotorOff(const QList<SimCall> &calls)
{
    const QList<MotorRun> runs = motorRuns(calls);
    return runs.isEmpty() || runs.last().offMs.has_value();
}

int countCalls(const QList<SimCall> &calls, const QString &name)
{
    return int(std::count_if(calls.cbegin(), calls.cend(), [&name](const SimCall &c) { return c.name == name; }));
}

int motorStarts(const QList<SimCall> &calls)
{
    return countCalls(calls, QStringLiteral("Zelcor_FocuserForward"))
           + countCalls(calls, QStringLiteral("Zelcor_FocuserReverse"));
}
