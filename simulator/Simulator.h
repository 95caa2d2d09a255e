// The simulated adapter: whether it is open, the settings it has accepted,
// the LED, the motor runs it has made, and the focuser it drives. One
// instance per loaded library, guarded by a mutex since the program may call
// the adapter from more than one thread.
#pragma once

#include "CallLog.h"
#include "FocuserMotion.h"
#include "MicReadout.h"
#include "SimParameters.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zelcorsim {

enum class LedColour { Green = 1, Red = 2 };

struct MotorRun {
    double onMs = 0.0;
    double offMs = -1.0;
    bool forward = true;
    int speed = 0;
};

class Simulator {
public:
    static Simulator &instance();

    // The adapter's functions; false where the adapter answers 0.
    bool open();
    bool reset();
    bool close();
    bool run(Direction direction);
    bool off();
    bool setSpeed(int speed);
    // How long a micrometer reading takes now (ZELCOR_SIM_MIC_BLOCK_MS).
    double micBlockMs();
    // The signal to crash the process with after the motor's first start
    // (ZELCOR_SIM_CRASH_SIGNAL), and when; 0 once it has been handed out.
    int takeCrashSignal(double &afterMs);
    // The crash signal due inside the call `name` now (ZELCOR_SIM_CRASH_IN),
    // or 0; a stack overflow due in it (ZELCOR_SIM_OVERFLOW_IN). Each is
    // handed out once.
    int takeCrashInside(const char *name);
    bool takeOverflowInside(const char *name);
    bool setPwmCode(int code);
    bool setLedOn(bool on);
    bool setLedColour(LedColour colour);
    bool readMicrometer(std::uint8_t *buffer);
    void logCall(const char *name, std::optional<int> argument = std::nullopt);

    // Hooks for tests and the benchmark.
    void configure();
    void place(double position);
    double truePosition();
    bool motorOn();
    int speed();
    int pwmCode();
    int ledState();
    double trueRate(int speed);
    double trueRateIn(int speed, Direction direction);
    double trueBacklash(int speed);
    double trueDeadTime(int speed);
    double trueSlack(int speed);
    double trueCoastMs();
    void dropReadings(int count);
    std::vector<MotorRun> motorLog();
    void clearMotorLog();

private:
    Simulator();
    void configureLocked();
    void restoreSavedPlace();
    void stopMotor(double nowMs);
    void saveRestingPlace();
    // A worn adapter's refusal of this off command (ZELCOR_SIM_OFF_*).
    bool refusesOff();
    // The motor first started crashAfterMs ago or longer.
    bool dueAfterFirstStart();

    std::mutex mutex_;
    // A crash or overflow inside a call is still due: checked without the
    // mutex, which the program's last off (from its crash handler) needs.
    std::atomic<bool> faultInsideDue_{false};
    Parameters parameters_;
    FocuserMotion motion_{parameters_};
    MicReadout readout_;
    CallLog callLog_;
    bool open_ = false;
    int speed_ = kFullSpeed;
    int pwmCode_ = 1;
    bool ledOn_ = false;
    LedColour ledColour_ = LedColour::Green;
    std::vector<MotorRun> motorRuns_;
    int offsAccepted_ = 0;
    int offsRefused_ = 0;
};

} // namespace zelcorsim
