#include "positioning/Positioning.h"

#include "readout/Readout.h"

float Positioning::GetPos() { return 10000; }
bool Positioning::Nudge(bool, std::int32_t) { return false; }
void Positioning::SettlePause() {}
bool Positioning::Calibrate() { return false; }
void Positioning::GotoPos() {}
void Positioning::cmdCalibrate_Click() {}
