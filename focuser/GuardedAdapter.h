// The adapter as the core's threads share it. One call at a time (a lock
// around the binding), the motor's commanded state kept beside it, and the
// micrometer left alone just before a pulse is due to end, so that the off
// command never has to wait for a reading in flight.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "focuser/Focuser.h"
#include "focuser/MonotonicSleep.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace focuser {

class GuardedAdapter {
public:
    // Readings that would start within this long before a pulse's end wait
    // until the pulse is over.
    static constexpr double kQuietBeforeOffMs = 3.0;

    explicit GuardedAdapter(std::unique_ptr<ZelcorBinding> binding);

    // Opens and resets the adapter and switches the motor off. False, with
    // the reason in `error`, when the library or the adapter fails.
    bool open(std::string &error);
    // Motor off, LED red, adapter closed; only when open.
    void close();
    bool isOpen() const;

    struct MotorStart {
        Clock::time_point at; // just before the motor command
        std::uint64_t run;    // tells this run from any later one
    };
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

    // The micrometer's text, or nothing when the call failed.
    std::optional<std::string> micText();

    bool setLed(Led led);
    bool setPwmCode(int code);

    // The moment a running pulse's off command is due; cleared with nothing.
    void setOffDue(std::optional<Clock::time_point> due);

private:
    void waitOutQuietWindow() const;
    bool sendSpeed(int speed);
    std::optional<Clock::time_point> switchOffLocked();

    mutable std::mutex mutex_;
    std::unique_ptr<ZelcorBinding> binding_;
    bool open_ = false;
    int sentSpeed_ = -1;
    std::atomic<bool> motorOn_{false};
    std::atomic<bool> offRefused_{false};
    std::function<void()> offRefusedHook_;
    std::uint64_t run_ = 0;
    std::atomic<Clock::rep> offDue_{0}; // 0: no pulse under way
};

} // namespace focuser
