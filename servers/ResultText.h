// What a client is told when an operation of the focuser core ends.
#pragma once

#include "focuser/Focuser.h"

#include <string>

namespace servers {

// "Arrived 0 steps from the target", "Stalled: ...", "Cancelled", ...
std::string describeResult(const focuser::Result &result);
// Arrived, or a timed move or calibration that ran to its end.
bool succeeded(const focuser::Result &result);

} // namespace servers
