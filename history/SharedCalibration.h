// One calibration per focuser: a program that needs a motion model takes the
// latest one any program recorded through the same adapter library, instead
// of running the focuser back and forth again, when
//   - it holds both speeds the program moves at,
//   - it is at most kMostAgeDays old, and
//   - no move through that library since ended stalled or gave up (a sign
//     that the focuser no longer moves as the model says: it has drifted).
#pragma once

#include "focuser/FocuserTypes.h"

#include <QString>

#include <optional>

namespace history {

inline constexpr int kMostAgeDays = 7;

std::optional<focuser::MotionModel> sharedCalibration(const QString &path, const QString &library, int fastSpeed,
                                                      int fineSpeed, qint64 nowMs);

} // namespace history
