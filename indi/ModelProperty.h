// The measured motion model as one INDI number vector, MOTION_MODEL: for the
// positioner's fast and fine speeds and each motor direction, the travel
// rate in steps per second, the dead time at the start of a run, the extra
// slack on a reversal and the coast after the stop, in ms. All zero means
// not calibrated. Writable, so that INDI's configuration file brings back
// the last calibration.
#pragma once

#include "focuser/Focuser.h"

#include <libindi/indipropertynumber.h>

#include <optional>

namespace indi {

void fillModelProperty(INDI::PropertyNumber &property, const char *device, const char *group);
// Shows the model's entries at these two speeds (zeros where there is none).
void showModel(INDI::PropertyNumber &property, const focuser::MotionModel &model, int fastSpeed, int fineSpeed);
// The model the property shows: empty when it shows none (all rates zero),
// nothing when it is not a usable model (a rate below zero, a speed out of
// range, one speed calibrated and the other not).
std::optional<focuser::MotionModel> modelShown(const INDI::PropertyNumber &property);

} // namespace indi
