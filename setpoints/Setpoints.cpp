/*
 * Setpoint handlers: only going to a setpoint acts, by handing the move to Positioning.
 */
#include "setpoints/Setpoints.h"

#include "positioning/Positioning.h"

void Setpoints::cboSP_Click() {}
void Setpoints::cmdSetSP_Click() {}
void Setpoints::cmdAddSP_Click() {}
void Setpoints::cmdClearSP_Click() {}

void Setpoints::cmdGotoSP_Click()
{
    positioning_.GotoPos();
}
