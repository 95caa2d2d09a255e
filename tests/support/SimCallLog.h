// The simulated focuser's call log (ZELCOR_SIM_LOG): one line per adapter
// call, "<ms since the library was loaded> <name>[ <argument>]".
#pragma once

#include <QList>
#include <QString>

#include <optional>

struct SimCall {
    double ms = 0;
    QString name; // "Zelcor_FocuserForward", ...
    std::optional<int> argument;
};

// One run of the motor: from the command that switched it on (or changed its
// direction) to the one that switched it off. offMs is empty while it runs.
struct MotorRun {
    double onMs = 0;
    std::optional<double> offMs;
    bool forward = true;
};

QList<SimCall> readSimCallLog(const QString &path);
QList<MotorRun> motorRuns(const QList<SimCall> &calls);
// The motor was switched off after it last ran (true when it never ran).
bool endsWithMotorOff(const QList<SimCall> &calls);
int countCalls(const QList<SimCall> &calls, const QString &name);
// The commands that ran the motor, either way.
int motorStarts(const QList<SimCall> &calls);
