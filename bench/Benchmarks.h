// The parts of the benchmark. Each measures and prints its rows of the table
// to `out`.
#pragma once

#include <QList>
#include <QString>
#include <QTextStream>

class BenchWindow;
class SimulatorLibrary;

namespace bench {

struct Profile;

// Run length at the focuser minus the length asked for, one column per way
// of timing a pulse, for each pulse length.
struct PulseErrors {
    QString path;
    QList<QList<double>> perLength; // in the order of pulseLengths()
};
QList<int> pulseLengths();
// Through the "Fwd Pulse"/"Rev Pulse" buttons, the window's one pulse path
// (its calibration and go-to run the core's own).
PulseErrors buttonPulses(BenchWindow &w, const QString &path);
// Through the focuser core's timing thread (timed moves of the facade).
PulseErrors timingThreadPulses(SimulatorLibrary &sim, const QString &path);
// No pulse: how late a thread that waits as the timing thread does sees the
// end of a wait of each length. The limit of the machine for the others.
PulseErrors clockAlone(const QString &path);
void printPulseErrors(QTextStream &out, const QList<PulseErrors> &columns);

// Processor time per second of the window while pulses of the pulse buttons
// run, of continuous reading at 200 ms, and of an idle window.
void processorTime(BenchWindow &w, QTextStream &out);
// Calibrations of the window against the model's true rate and backlash.
void calibrationError(BenchWindow &w, QTextStream &out);

// The window's go-to and the core's positioner on the same targets, every
// profile at once in child processes of this executable; and both
// calibrations against the true values of each profile.
void gotoComparison(QTextStream &out);
// The focuser's history: recording's processor time, the window's load of six
// hours at start, and the file's size over the nights kept.
void historyFigures(QTextStream &out);
// The INDI driver's input guard: its rate on each kind of hostile input.
void inputGuardRates(QTextStream &out);
// What such a child runs: one line per target on standard output.
int windowGotoChild(SimulatorLibrary &sim, const Profile &profile, int targets);
int coreGotoChild(SimulatorLibrary &sim, const Profile &profile, int targets);

// The Alpaca server (a child process): request round trips during a move and
// the motor-off latency after Halt.
void alpacaRoundTrips(QTextStream &out);
// The motor's off after an Alpaca Halt and an INDI abort while every
// micrometer reading takes 150 ms.
void stopsWithSlowReadings(QTextStream &out);
// The imaging programs' client loop over `targets` random targets on the
// plain simulated focuser and on noisy ones: how many end, and how fast;
// over Alpaca, and over INDI (the driver a child process). `sim`: this
// process's own simulated focuser, for the truth of the server's (it is
// configured anew).
void alpacaClientLoop(QTextStream &out, int targets, SimulatorLibrary &sim);
void indiClientLoop(QTextStream &out, int targets, SimulatorLibrary &sim);

} // namespace bench
