// The adapter as the core's threads share it, the motor's commanded state
// kept beside it.
//
// Two locks, so that no reading can hold an off. The command lock orders the
// motor, LED, speed and PWM commands: one at a time, each a short command to
// the adapter, and nothing else is ever done under it (no disk, no network,
// no front end's lock). The read lock orders the micrometer's readings, which
// may take long (a slow micrometer line). A reading and a command may
// therefore be in the library at the same time, on two threads: the library
// is taken to allow that, and nothing more (see docs/notes/stopcore.md).
// Opening, resetting and closing the adapter take both locks, so that no
// reading runs while the library's state changes under it. Readings are
// still left alone just before a pulse is due to end, should a library
// queue the two internally after all.
//
// Besides the core's own sequences (open, startMotor, switchOff...), single
// adapter calls pass through as they are (call(), callWith(), micBuffer()),
// for a front end that decides every command itself; the motor's state and
// the run count follow them, so the watchdog and the timing thread see those
// runs too, and an off of theirs that the adapter refuses while the motor
// runs is sent again as the core's own would be.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "focuser/FocuserTypes.h"
#include "focuser/internal/MonotonicSleep.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace focuser {

class GuardedAdapter {
public:
    struct MotorStart {
        Clock::time_point at; // just before the motor command
        std::uint64_t run;    // tells this run from any later one
    };

    // Readings that would start within this long before a pulse's end wait
    // until the pulse is over.
    static constexpr double kQuietBeforeOffMs = 3.0;

    explicit GuardedAdapter(std::unique_ptr<ZelcorBinding> binding);
    // A binding the caller keeps (it must outlive this object).
    explicit GuardedAdapter(ZelcorBinding &binding);

    using Call = std::int16_t (ZelcorBinding::*)();
    using CallWithValue = std::int16_t (ZelcorBinding::*)(std::int16_t);
    // One adapter call, its result as the adapter gave it.
    std::int16_t call(Call command);
    std::int16_t callWith(CallWithValue command, std::int16_t value);
    std::int16_t micBuffer(MicBuffer &buffer);
    // The adapter answered an open and has not been closed since.
    bool bindingOpen() const;
    // The run the last motor command started (see startMotor) and when.
    MotorStart lastStart() const;

    // Opens and resets the adapter and switches the motor off. False, with
    // the reason in `error`, when the library or the adapter fails.
    bool open(std::string &error);
    // Zelcor_Open and, when the adapter answered, Zelcor_Reset: the open's
    // result. For a front end that sends the rest of its opening itself.
    std::int16_t openAndReset();
    // Motor off, LED red, adapter closed; only when open.
    void close();
    // The last off of a run, which must not be lost to one failed call:
    // Zelcor_FocuserOff, tried again kLastOffRetries (FocuserTypes.h) times
    // a few ms apart while the adapter refuses it. The last try's result.
    std::int16_t lastOff();
    bool isOpen() const;

    // Sets the speed when it differs from the last one sent, then switches
    // the motor on and the LED green. Nothing when a command failed (the
    // motor is then switched off again).
    std::optional<MotorStart> startMotor(Direction direction, int speed);
    // Motor off, then LED red. Returns the moment just before the off
    // command, or nothing when the adapter refused it after a retry: the
    // motor then counts as running, offRefused() holds until an off is
    // accepted, no motor start is accepted meanwhile, and the hook set with
    // onOffRefused() runs (under the adapter's lock) so that someone retries.
    std::optional<Clock::time_point> switchOff();
    // The same, but only while the motor runs the given run (a late guard
    // never ends a later run); nothing when that run was already off.
    std::optional<Clock::time_point> switchOffRun(std::uint64_t run);
    bool motorOn() const { return motorOn_.load(); }
    bool offRefused() const { return offRefused_.load(); }
    void onOffRefused(std::function<void()> hook);
    // Told each motor start and stop (FocuserTypes.h).
    void onMotorChange(MotorChanged hook);

    // The micrometer's text, or nothing when the call failed.
    std::optional<std::string> micText();

    bool setLed(Led led);
    bool setPwmCode(int code);

    // The moment a running pulse's off command is due; cleared with nothing.
    void setOffDue(std::optional<Clock::time_point> due);

private:
    void waitOutQuietWindow() const;
    // Every change of motorOn_ goes through these two.
    void motorStarted(Direction direction);
    void motorStopped();
    bool sendSpeed(int speed);
    std::optional<Clock::time_point> switchOffLocked();
    // Every off's answer, whoever sent it: an off refused while the motor
    // runs holds offRefused() and runs the retry hook; an accepted one ends
    // the run and the retries.
    void offAnswered(bool done);
    std::int16_t lastOffLocked();
    std::int16_t openAndResetLocked();

    // Taken read lock first when both are (std::scoped_lock orders them).
    mutable std::mutex commandMutex_;
    std::mutex readMutex_;
    std::unique_ptr<ZelcorBinding> owned_;
    ZelcorBinding *binding_;
    MotorStart lastStart_{};
    bool open_ = false;
    int sentSpeed_ = -1;
    std::atomic<bool> motorOn_{false};
    std::atomic<bool> offRefused_{false};
    std::function<void()> offRefusedHook_;
    MotorChanged motorHook_;
    std::uint64_t run_ = 0;
    std::atomic<Clock::rep> offDue_{0}; // 0: no pulse under way
};

} // namespace focuser
