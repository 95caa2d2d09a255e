// The names of the driver's standard focuser properties and their elements,
// as INDI clients send and read them: one list for every driver test.
#pragma once

#include <QString>

namespace indinames {
inline const QString kAbsolute = QStringLiteral("ABS_FOCUS_POSITION");
inline const QString kAbsoluteValue = QStringLiteral("FOCUS_ABSOLUTE_POSITION");
inline const QString kRelative = QStringLiteral("REL_FOCUS_POSITION");
inline const QString kRelativeValue = QStringLiteral("FOCUS_RELATIVE_POSITION");
inline const QString kMotion = QStringLiteral("FOCUS_MOTION");
inline const QString kTimer = QStringLiteral("FOCUS_TIMER");
inline const QString kTimerValue = QStringLiteral("FOCUS_TIMER_VALUE");
inline const QString kMaximum = QStringLiteral("FOCUS_MAX");
inline const QString kMaximumValue = QStringLiteral("FOCUS_MAX_VALUE");
inline const QString kSync = QStringLiteral("FOCUS_SYNC");
inline const QString kSyncValue = QStringLiteral("FOCUS_SYNC_VALUE");
inline const QString kAbort = QStringLiteral("FOCUS_ABORT_MOTION");
inline const QString kConnection = QStringLiteral("CONNECTION");
inline const QString kBacklashToggle = QStringLiteral("FOCUS_BACKLASH_TOGGLE");
inline const QString kBacklashSteps = QStringLiteral("FOCUS_BACKLASH_STEPS");
} // namespace indinames
