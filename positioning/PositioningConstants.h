// The fixed numbers of the closed-loop operations, by what they mean.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace positioning {

// --- Sampling (GetPos) ---
// FocusPos before the first reading of a sample: a first text that is not a
// number leaves it there.
inline constexpr float kStartFocusPos = 15.0f;
// The micrometer's text for "no reading", compared exactly.
inline const QString kNoReadingText = QStringLiteral("XXXXXXX");
// The position that stands for a missing reading.
inline constexpr float kMissingPosition = 10000.0f;
// A reading is valid when its magnitude is below this.
inline constexpr float kValidReadingLimit = 14.0f;
// Readings one sample takes at most.
inline constexpr std::int32_t kMaxReadings = 6;

// --- Timed nudge ---
// The longest pulse, in ms, that a nudge accepts.
inline constexpr std::int32_t kMaxNudgeMs = 32000;
// Wait cycles after which a nudge gives up: a guard against a pulse that
// never ends, not a time limit anyone should meet.
inline constexpr std::int32_t kMaxWaitCycles = 2147483640;

// --- Settling ---
// How long the focuser is left alone between the end of a pulse and the next
// sample. A switched-off motor runs down for a few ms (the simulated focuser
// coasts for 8 ms by default); three times that lets the travel stop, with a
// margin for a slower real drive, before the micrometer is read, yet is short
// enough that the frozen window goes unnoticed.
inline constexpr std::chrono::milliseconds kSettleTime{25};

// --- Calibration ---
// First pulse of each measurement, and the span over which the rate is taken.
inline constexpr std::int32_t kBasePulseMs = 500;
// Second pulse of each measurement: twice the base.
inline constexpr std::int32_t kLongPulseMs = 1000;
// The forward and reverse measurements of a speed are averaged.
inline constexpr double kDirectionsAveraged = 2.0;

// --- Motor speeds (calibration and go-to) ---
inline constexpr std::int16_t kFullSpeed = 255;
inline constexpr std::int16_t kLowSpeed = 160;

// --- Go to setpoint ---
// The first pass that runs at low speed with the low-speed calibration.
inline constexpr std::int16_t kFirstLowSpeedPass = 6;
// Only passes up to this one are watched for an unchanged reading.
inline constexpr std::int16_t kLastWatchedPass = 4;
// The focuser counts as not moving when more watched passes than this left
// the reading unchanged.
inline constexpr std::int16_t kMaxUnchangedPasses = 3;
// The most passes one approach makes.
inline constexpr std::int16_t kMaxPasses = 32;

} // namespace positioning
