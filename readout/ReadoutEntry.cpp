/*
 * Defines ReadoutEntry's handlers for the poll time and the green and yellow tolerances: a key
 * press, a lost focus and a step down and up for each.
 */
#include "readout/ReadoutEntry.h"

void ReadoutEntry::txtPollTime_KeyPress(int) {}
void ReadoutEntry::txtPollTime_LostFocus() {}
void ReadoutEntry::updPollTime_DownClick() {}
void ReadoutEntry::updPollTime_UpClick() {}
void ReadoutEntry::txtGreen_KeyPress(int) {}
void ReadoutEntry::txtGreen_LostFocus() {}
void ReadoutEntry::updGreen_DownClick() {}
void ReadoutEntry::updGreen_UpClick() {}
void ReadoutEntry::txtYellow_KeyPress(int) {}
void ReadoutEntry::txtYellow_LostFocus() {}
void ReadoutEntry::updYellow_DownClick() {}
void ReadoutEntry::updYellow_UpClick() {}
