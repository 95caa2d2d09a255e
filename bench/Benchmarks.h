// The parts of the benchmark. Each measures on the given window and prints
// its rows of the table to `out`.
#pragma once

#include <QTextStream>

class BenchWindow;

namespace bench {

// Run length at the focuser minus the length asked for, for pulses through
// Nudge and through the "Fwd Pulse"/"Rev Pulse" buttons.
void pulseLengthError(BenchWindow &w, QTextStream &out);
// Processor time per second of a nudge's wait, of continuous reading at
// 200 ms, and of an idle window.
void processorTime(BenchWindow &w, QTextStream &out);
// Calibrations against the model's true rate and backlash. Leaves the last
// calibration in the window, marked calibrated.
void calibrationError(BenchWindow &w, QTextStream &out);
// Approaches to random targets near the focuser.
void gotoTrials(BenchWindow &w, QTextStream &out);

} // namespace bench
