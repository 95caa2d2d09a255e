// The simulated focuser: a stand-in for the adapter library that models a DC
// focuser motor driving a digital micrometer. It exports the thirteen adapter
// functions named in adapter/ZelcorApi.h, plus the ZelcorSim_* hooks below
// with which tests and the benchmark set the scene and look at the truth.
//
// The model is computed from the steady clock at each call; there are no
// threads. "Forward" moves the reading up, "reverse" moves it down.
//
//   rate(speed)  = RATE * (speed - MIN_SPEED) / (255 - MIN_SPEED) units/ms,
//                  0 below MIN_SPEED (the motor stalls); reverse runs
//                  travel at REVERSE_FACTOR times that, and the whole
//                  drifts slowly by a factor 1 + DRIFT * sin(2 pi t /
//                  DRIFT_PERIOD_S), t the time since the library loaded
//   dead(speed)  = DEAD_MS * 255 / speed ms without travel at the start of
//                  every run (spin-up and gear take-up), plus
//                  SLACK_MS * 255 / speed when the run reverses the previous
//                  run's direction. A speed change during the dead time
//                  changes how fast the rest of it passes. Each run's
//                  dead time is off by a random amount within
//                  +-DEAD_JITTER_MS (ms at speed 255, scaled the same way).
//   coast        = a motor switched off (or reversed) after its dead time
//                  slows linearly to rest over COAST_MS: an extra
//                  rate * COAST_MS / 2 of travel. Off within the dead time
//                  gives no travel at all.
//   backlash     = dead(speed) - COAST_MS / 2 ms: the time intercept of
//                  travel against pulse length for same-direction pulses,
//                  which is what a calibration of the program measures.
//   end stops    = the position stays within [MIN_POS, MAX_POS].
//
// The reading is the position with four decimals ("5.1234", "-0.0500"),
// always with a '.' whatever the process locale, NUL-terminated when shorter
// than the 9-byte buffer.
//
// The position and the last run's direction persist in a state file across
// runs, as a real focuser keeps its place: read at Zelcor_Open, written
// (atomically) at Zelcor_FocuserOff, Zelcor_Reset, Zelcor_Close and
// ZelcorSim_SetPosition. A missing or unreadable file means START.
//
// Environment, read when the library is first used and again by
// ZelcorSim_Configure (numbers always with a '.'; an unparsable value keeps
// the default):
//   ZELCOR_SIM_RATE       travel per ms at speed 255            0.0002
//   ZELCOR_SIM_MIN_SPEED  lowest speed that moves                40
//   ZELCOR_SIM_DEAD_MS    dead time at speed 255, ms              100
//   ZELCOR_SIM_SLACK_MS   extra dead time on reversal at 255, ms  1
//   ZELCOR_SIM_COAST_MS   run-down time after switch-off, ms      8
//   ZELCOR_SIM_REVERSE_FACTOR  reverse rate / forward rate        1
//   ZELCOR_SIM_DEAD_JITTER_MS  dead-time jitter, +- ms at 255     0
//   ZELCOR_SIM_DRIFT      relative amplitude of the rate's drift  0
//                         (0..0.9)
//   ZELCOR_SIM_DRIFT_PERIOD_S  period of that drift, s            600
//   ZELCOR_SIM_MIN_POS    lower end stop                          0.0
//   ZELCOR_SIM_MAX_POS    upper end stop                          12.7
//   ZELCOR_SIM_START      position when there is no state file    5.0
//   ZELCOR_SIM_NOISE      reading noise: a random whole number of
//                         last-place units in [-NOISE, NOISE]     0
//   ZELCOR_SIM_DROPOUT    probability (0..1) that a reading is
//                         garbled to "XXXXXXX"                    0
//   ZELCOR_SIM_SEED       seed of the noise/dropout generator     random
//   ZELCOR_SIM_STATE      state file path     $XDG_STATE_HOME/nelvaris/
//                         simulated-focuser.state, else ~/.local/state/
//                         nelvaris/simulated-focuser.state
//   ZELCOR_SIM_ABSENT     any value but "" or "0": Zelcor_Open fails, as
//                         with the adapter unplugged               unset
//   ZELCOR_SIM_LOG        file to which every adapter call appends a line
//                         "<ms since load, 3 decimals> <name>[ <argument>]",
//                         e.g. "1234.567 Zelcor_FocuserSpeed 200"  unset
//   ZELCOR_SIM_OFF_FAIL_AFTER  a worn adapter: after this many
//                         accepted Zelcor_FocuserOff calls, the next
//                         ones return 0 and the motor runs on      never
//   ZELCOR_SIM_OFF_FAILURES    how many are refused then (0: all)  0
//   ZELCOR_SIM_MIC_BLOCK_MS    Zelcor_MicPosition takes this long
//                         while the motor runs, ms                 0
//
// Adapter behaviour: every function but Zelcor_Open and Zelcor_Close returns
// 0 while the adapter is not open (before Zelcor_Open, after Zelcor_Close);
// Zelcor_MicPosition then leaves the buffer untouched. Zelcor_FocuserSpeed
// accepts 0..255 (default 255), Zelcor_PWMFreq accepts 1, 2, 3 (default 1);
// anything else returns 0 and changes nothing. Zelcor_Reset stops the motor
// and saves the position. The LED's colour (default green) is remembered
// while it is off; the colour commands do not switch it on.
#pragma once

#if defined(_WIN32)
#if defined(ZELCORSIM_BUILDING)
#define ZELCORSIM_EXPORT __declspec(dllexport)
#else
#define ZELCORSIM_EXPORT __declspec(dllimport)
#endif
#else
#define ZELCORSIM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Re-reads the environment and returns the simulator to its freshly loaded
// state: motor off, position from the state file (else START), speed, PWM and
// LED at their defaults, motor log cleared, call log reopened. Whether the
// adapter is open stays as it was.
ZELCORSIM_EXPORT void ZelcorSim_Configure(void);

// Puts the focuser at pos (within the end stops) at rest, and saves it.
ZELCORSIM_EXPORT void ZelcorSim_SetPosition(double pos);

// The true position now, coast included.
ZELCORSIM_EXPORT double ZelcorSim_Position(void);

// 1 while the motor is switched on.
ZELCORSIM_EXPORT int ZelcorSim_MotorOn(void);

// The last speed and PWM code the adapter accepted.
ZELCORSIM_EXPORT int ZelcorSim_Speed(void);
ZELCORSIM_EXPORT int ZelcorSim_PWMCode(void);

// 0 while the LED is off, else its colour: 1 green, 2 red.
ZELCORSIM_EXPORT int ZelcorSim_LedState(void);

// rate(speed) in units per ms (forward, with the drift of this moment) and
// backlash(speed) in ms, as defined above (backlash is infinite at speed 0
// or below).
ZELCORSIM_EXPORT double ZelcorSim_TrueRate(int speed);
ZELCORSIM_EXPORT double ZelcorSim_TrueBacklash(int speed);

// The same rate for either direction (forward 1: forward).
ZELCORSIM_EXPORT double ZelcorSim_TrueRateIn(int speed, int forward);
// dead(speed) without the reversal's slack, and that slack, in ms (without
// jitter; infinite at speed 0 or below).
ZELCORSIM_EXPORT double ZelcorSim_TrueDeadTime(int speed);
ZELCORSIM_EXPORT double ZelcorSim_TrueSlack(int speed);
// The coast as ms of travel at the run's rate: COAST_MS / 2.
ZELCORSIM_EXPORT double ZelcorSim_TrueCoastMs(void);

// The simulator's clock: ms since the library was loaded, the scale of the
// motor log and the call log.
ZELCORSIM_EXPORT double ZelcorSim_Now(void);

// The next `count` micrometer readings come garbled, "XXXXXXX".
ZELCORSIM_EXPORT void ZelcorSim_DropReadings(int count);

// The motor runs since the last clear: a run starts when Forward or Reverse
// switches the motor on or changes its direction, and ends at Off, Reset,
// Close or a change of direction. Times are ms since the library was loaded;
// offMs is negative while the run goes on. forward is 1 for forward runs,
// speed the speed at the start of the run. Returns 0 for a bad index.
ZELCORSIM_EXPORT int ZelcorSim_MotorLogSize(void);
ZELCORSIM_EXPORT int ZelcorSim_MotorLogEntry(int index, double *onMs, double *offMs, int *forward, int *speed);
ZELCORSIM_EXPORT void ZelcorSim_ClearMotorLog(void);
}
