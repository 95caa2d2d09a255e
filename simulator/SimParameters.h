// The simulated focuser's physical and behavioural parameters, taken from the
// ZELCOR_SIM_* environment variables documented in ZelcorSim.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelcorsim {

inline constexpr int kFullSpeed = 255;

struct Parameters {
    double ratePerMs = 0.0002;
    int minSpeed = 40;
    double deadMs = 100.0;
    // Kept small: every calibration stage starts with a reversal, and each
    // millisecond of slack adds about two to the backlash it measures.
    double slackMs = 1.0;
    double coastMs = 8.0;
    // Reverse runs travel at RATE times this (a load on one side).
    double reverseRateFactor = 1.0;
    // Each run's dead time is off by a random amount within +-this, ms at
    // full speed.
    double deadJitterMs = 0.0;
    // The rate drifts as RATE * (1 + drift * sin(2 pi t / period)).
    double rateDrift = 0.0;
    double driftPeriodS = 600.0;
    double minPosition = 0.0;
    double maxPosition = 12.7;
    double startPosition = 5.0;
    int noise = 0;
    double dropout = 0.0;
    std::optional<std::uint64_t> seed;
    std::string statePath;
    bool absent = false;
    std::string logPath;
    // Faults of a worn adapter, for the tests: after this many accepted
    // Zelcor_FocuserOff calls the next ones are refused (the motor runs on),
    // offRefusals of them, or all when that is 0; negative: never.
    int offAcceptedBeforeRefusal = -1;
    int offRefusals = 0;
    // Zelcor_MicPosition takes this long while the motor runs, ms.
    double micBlockMs = 0.0;
    // A crash of the process while the motor runs: this signal is raised,
    // on a thread of the library's own, crashAfterMs after the first start.
    int crashSignal = 0;
    double crashAfterMs = 200.0;
    // With a call's name (ZELCOR_SIM_CRASH_IN, "Zelcor_MicPosition"), the
    // crash signal is raised instead inside that call, on the calling
    // thread, while its line is being logged: the first such call from
    // crashAfterMs after the motor's first start on.
    std::string crashIn;
    // A stack overflow inside the first such call from crashAfterMs after
    // the motor's first start on (ZELCOR_SIM_OVERFLOW_IN), on the calling
    // thread.
    std::string overflowIn;
};

// Reads the environment now; anything unset or unparsable keeps its default.
Parameters parametersFromEnvironment();

// Where the position is kept when ZELCOR_SIM_STATE does not say: under
// $XDG_STATE_HOME, else under ~/.local/state. Empty when there is no home.
std::string defaultStatePath();

} // namespace zelcorsim
