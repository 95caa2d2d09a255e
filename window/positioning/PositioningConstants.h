// The fixed numbers of the closed-loop operations, by what they mean.
#pragma once

#include "focuser/FocuserTypes.h"

#include <cstdint>

namespace positioning {

// The position that stands for a missing reading.
inline constexpr float kMissingPosition = 10000.0f;
// A reading is valid when its magnitude is below this.
inline constexpr float kValidReadingLimit = 14.0f;

// --- Motor speeds (calibration and go-to) ---
using focuser::kFullSpeed;
inline constexpr std::int16_t kLowSpeed = 160;

// A calibration: six runs at each of its two speeds, some seconds in all
// (more runs near an end stop).
inline constexpr int kCalibrationRuns = 12;
inline constexpr int kCalibrationSeconds = 6;

// The most passes one approach makes.
inline constexpr int kMaxPasses = 32;

// How the core calibrates and positions for the window: the long runs at
// full speed, the last ones at low speed, arrival within the micrometer's
// last digit, anywhere a valid reading can lie.
inline focuser::PositionerSettings positionerSettings()
{
    focuser::PositionerSettings s;
    s.fastSpeed = kFullSpeed;
    s.fineSpeed = kLowSpeed;
    s.maxPasses = kMaxPasses;
    s.minPosition = -(kValidReadingLimit - focuser::kMicDigit);
    s.maxPosition = kValidReadingLimit - focuser::kMicDigit;
    return s;
}

} // namespace positioning
