// The simulated focuser's own motion model, as a perfect calibration would
// measure it: in the text the window's settings keep it as (a window opened
// with it needs no calibration before a go-to), and as the truth the ideal
// go-to (TrueIdeal.h) is worked out from.
#pragma once

#include "focuser/ModelText.h"
#include "support/SimulatorLibrary.h"
#include "support/TrueIdeal.h"
#include "window/settings/Keys.h"

inline QString trueModelText(SimulatorLibrary &sim)
{
    focuser::MotionModel model;
    for (int speed : {255, 160}) {
        const auto motion = [&](int forward) {
            return focuser::Motion{sim.TrueRateIn(speed, forward), sim.TrueDeadTime(speed), sim.TrueSlack(speed),
                                   sim.TrueCoastMs()};
        };
        model.speeds.push_back({speed, motion(1), motion(0)});
    }
    return focuser::modelTexts(model).join(keys::kModelSeparator);
}

// Every speed that moves the simulated focuser, with its rates of this
// moment (the drift included); `readMs`: what one reading takes.
inline trueideal::FocuserTruth focuserTruth(SimulatorLibrary &sim, double readMs)
{
    trueideal::FocuserTruth truth;
    // The simulator gives its run-down as travel at the run's rate: half
    // its length.
    truth.runDownMs = 2 * sim.TrueCoastMs();
    truth.readMs = readMs;
    for (int speed = 1; speed <= focuser::kFullSpeed; ++speed) {
        const double forward = sim.TrueRateIn(speed, 1);
        const double reverse = sim.TrueRateIn(speed, 0);
        if (forward > 0 && reverse > 0)
            truth.speeds.push_back({speed, forward, reverse, sim.TrueDeadTime(speed), sim.TrueSlack(speed)});
    }
    return truth;
}
