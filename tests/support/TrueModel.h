// The simulated focuser's own motion model, as a perfect calibration would
// measure it, in the text the window's settings keep it as: a window opened
// with it needs no calibration before a go-to.
#pragma once

#include "focuser/ModelText.h"
#include "support/SimulatorLibrary.h"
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
