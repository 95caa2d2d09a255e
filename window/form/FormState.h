// The one record of state that the main window owns. Every subsystem reads
// and writes it through its handlers; it lives exactly as long as the window.
// Setpoint tables are indexed 1 to 10 (entry 0 is unused) to keep the
// setpoint numbers the user sees and the indices the same.
#pragma once

#include "window/settings/Keys.h"

#include <QString>

#include <array>
#include <cstdint>

inline constexpr int kSavedColorCount = 257;

struct FormState {
    std::int16_t PollTime = 0; // continuous-reading period, ms
    bool Continuous = false;   // continuous reading is on
    float FocusPos = 0;        // last parsed micrometer reading
    float Offset = 0;          // local zero reference
    float GreenTol = 0;        // proximity tolerances
    float YellowTol = 0;

    std::array<float, kSetpointCount + 1> SetpointPos{};
    std::array<QString, kSetpointCount + 1> SetpointText{};
    std::array<QString, kSetpointCount + 1> SetpointNote{};

    std::int16_t ZelcorConnected = 0; // result of the last adapter command
    QString pwmfreq;                  // "16x", "4x" or "1x"; empty until read

    bool StopRequested = false; // Motor Stop was pressed
    bool PulseActive = false;   // a timed pulse is under way

    float HiSpeed = 0;           // travel rate at full speed, units per ms
    float LoSpeed = 0;           // travel rate at low speed
    std::int32_t HSBacklash = 0; // backlash at full speed, ms
    std::int32_t LSBacklash = 0; // backlash at low speed, ms
    bool Direction = false;      // selects a line of the calibration report
    bool Calibrated = false;     // only loaded and stored

    std::array<std::int32_t, kSavedColorCount> SavedSystemColors{};
};
