// How the offset display shows a position: as it is, or from the local zero.
// Positions kept anywhere in the program are absolute; only what is shown is
// relative.
#pragma once

struct Controls;

// The offset display is on while chkOffset is set (checked or grey).
bool offsetDisplayOn(const Controls &ui);

// A double rounded to single precision; infinite (with its sign) when it lies
// beyond the single range, where a plain conversion would be undefined.
float roundToSingle(double value);

// `position`, or `position` minus `offset` with the difference rounded to
// single precision. The result is infinite when the difference overflows.
float shownPosition(float position, float offset, bool relativeToOffset);
