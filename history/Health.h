// The focuser's health over the nights: every calibration measures each
// speed's travel rate, dead time and reversal slack (the backlash), and a
// drive that slips, stiffens in the cold or wears shows first as a change in
// them. The latest calibration is compared with the median of the ones before
// it; the median, so that one odd calibration in the past neither raises nor
// hides a warning.
#pragma once

#include "focuser/FocuserTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace history {

struct HealthRule {
    int compared = 10;      // calibrations before the latest that make the median
    int least = 3;          // fewer before it: too early to judge
    double rateDrop = 0.15; // rate below the median by this share or more
    double timeRise = 0.50; // dead time or slack above the median by this share ...
    double timeFloorMs = 5; // ... and by this many ms at least (small times scatter)
};

// Plain sentences, one per departure, for the latest model of `models`
// (oldest first). Empty when it is in line with the ones before, or when
// there are too few to tell.
QStringList healthWarnings(const std::vector<focuser::MotionModel> &models, const HealthRule &rule = {});

} // namespace history
