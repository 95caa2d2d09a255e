// The names under which the settings store keeps every value (group "User").
#pragma once

#include <QString>
#include <QStringList>

// The setpoints the window keeps, numbered 1 to kSetpointCount.
inline constexpr int kSetpointCount = 10;

namespace keys {
inline const QString Top = QStringLiteral("Top");
inline const QString Left = QStringLiteral("Left");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString PollTime = QStringLiteral("PollTime");
inline const QString GreenTol = QStringLiteral("GreenTol");
inline const QString YellowTol = QStringLiteral("YellowTol");
inline const QString Offset = QStringLiteral("Offset");
inline const QString DisplayOffset = QStringLiteral("DisplayOffset");
inline const QString NightVision = QStringLiteral("NightVision");
inline const QString HiSpeed = QStringLiteral("HiSpeed");
inline const QString LoSpeed = QStringLiteral("LoSpeed");
inline const QString HSBacklash = QStringLiteral("HSBacklash");
inline const QString LSBacklash = QStringLiteral("LSBacklash");
inline const QString Direction = QStringLiteral("Direction");
inline const QString Calibrated = QStringLiteral("Calibrated");
inline const QString PulseTime = QStringLiteral("PulseTime");
inline const QString MotorSpeed = QStringLiteral("MotorSpeed");
inline const QString PWMFreq = QStringLiteral("PWMFreq");
// Written only once the user has changed the box, so a first run stores
// just the keys above.
inline const QString ShowPositioning = QStringLiteral("ShowCalibrateGoTo");
// The motion model the calibration measured, one speed after another,
// separated by ";". Written whenever it changes.
inline const QString MotionModel = QStringLiteral("MotionModel");
inline constexpr QChar kModelSeparator = u';';

// "Setpoint1" ... "Setpoint10" and "Note1" ... "Note10".
inline QString setpoint(int n)
{
    return QStringLiteral("Setpoint%1").arg(n);
}
inline QString note(int n)
{
    return QStringLiteral("Note%1").arg(n);
}
// Their defaults, with a blank: "Setpoint 3", "Note 3".
inline QString defaultSetpointText(int n)
{
    return QStringLiteral("Setpoint %1").arg(n);
}
inline QString defaultNoteText(int n)
{
    return QStringLiteral("Note %1").arg(n);
}

// Every key the program reads and writes.
inline QStringList all()
{
    QStringList names{Top,       Left,          Height,      Width,      PollTime, GreenTol,        YellowTol,
                      Offset,    DisplayOffset, NightVision, HiSpeed,    LoSpeed,  HSBacklash,      LSBacklash,
                      Direction, Calibrated,    PulseTime,   MotorSpeed, PWMFreq,  ShowPositioning, MotionModel};
    for (int n = 1; n <= kSetpointCount; ++n)
        names << setpoint(n) << note(n);
    return names;
}
} // namespace keys
