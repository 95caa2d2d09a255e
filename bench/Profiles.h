// The simulated focusers the go-to table compares on: the default model and
// the disturbances a real focuser brings, one at a time and all together;
// then a start at either end stop with no motion model yet (the calibration
// runs there) and a micrometer whose readings scatter by three digits.
#pragma once

#include "Targets.h"
#include "support/SimulatorLibrary.h"

#include <QList>
#include <QString>

namespace bench {

struct Profile {
    QString key;  // on the command line of a run's child process
    QString name; // in the table
    SimulatorLibrary::Parameters parameters;
    // Where the focuser starts. Away from kStart the core is not calibrated
    // beforehand: its first move calibrates where the focuser stands.
    double start = kStart;
    // The window's go-to runs the core's positioner: its row is measured
    // only where it does something the core's does not (its own settings
    // on the plain focuser; at an end stop, its calibration before the
    // first target against the core's first move calibrating).
    bool windowToo = false;
};

inline const QList<Profile> &profiles()
{
    static const QList<Profile> all = {
        {QStringLiteral("default"), QStringLiteral("default"), {}, kStart, true},
        {QStringLiteral("noise"), QStringLiteral("noise +-1 digit"), {{"ZELCOR_SIM_NOISE", "1"}}},
        {QStringLiteral("dropped"), QStringLiteral("2 % dropped readings"), {{"ZELCOR_SIM_DROPOUT", "0.02"}}},
        {QStringLiteral("slack"), QStringLiteral("40 ms reversal slack"), {{"ZELCOR_SIM_SLACK_MS", "40"}}},
        {QStringLiteral("directions"), QStringLiteral("rates 15 % apart"), {{"ZELCOR_SIM_REVERSE_FACTOR", "0.85"}}},
        {QStringLiteral("jitter"), QStringLiteral("dead time +-10 ms"), {{"ZELCOR_SIM_DEAD_JITTER_MS", "10"}}},
        {QStringLiteral("all"),
         QStringLiteral("all of these"),
         {{"ZELCOR_SIM_NOISE", "1"},
          {"ZELCOR_SIM_DROPOUT", "0.02"},
          {"ZELCOR_SIM_SLACK_MS", "40"},
          {"ZELCOR_SIM_REVERSE_FACTOR", "0.85"},
          {"ZELCOR_SIM_DEAD_JITTER_MS", "10"}}},
        {QStringLiteral("upper"), QStringLiteral("start at upper stop"), {}, 12.7, true},
        {QStringLiteral("lower"), QStringLiteral("start at lower stop"), {}, 0.0, true},
        {QStringLiteral("noise3"), QStringLiteral("noise +-3 digits"), {{"ZELCOR_SIM_NOISE", "3"}}},
    };
    return all;
}

inline const Profile *profileWithKey(const QString &key)
{
    for (const Profile &p : profiles()) {
        if (p.key == key)
            return &p;
    }
    return nullptr;
}

// Fixed seeds, so that runs are comparable; the profile's noise and jitter
// are drawn from them as well.
inline SimulatorLibrary::Parameters seeded(const Profile &profile)
{
    SimulatorLibrary::Parameters p = profile.parameters;
    p.append(qMakePair(QByteArray("ZELCOR_SIM_SEED"), QByteArray("20240611")));
    return p;
}

} // namespace bench
