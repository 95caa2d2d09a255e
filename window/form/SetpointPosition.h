// Whether a setpoint stands for a place. Only its text tells: a setpoint never
// set, or cleared, reads "Setpoint N" and keeps a placeholder position 0.
#pragma once

#include "window/form/FormState.h"

// Setpoint n's text is a number (absolute, or relative to the local zero
// while the offset display is on).
bool setpointHasPosition(const FormState &state, int n);
