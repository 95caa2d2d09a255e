// The adapter for a front end that decides every command itself (the
// window): each adapter call passes through the core's guarded adapter as it
// is, with its result, and a timed pulse is ended by the core's timing
// thread at its deadline on the monotonic clock, watched by the watchdog,
// whatever the front end's own thread is doing. The lock that keeps other
// programs off the adapter is taken here too.
//
// The closed-loop operations, calibration and the move to a position, are
// the core's own: they run on an operation thread here, with the core's
// validated sampler, on the same timing thread. This header shows only the
// face: the parts behind it are the core's inside.
//
// Threads. Every call may come from any thread; the pulse's end is reported
// on the timing thread and an operation's progress and end on the operation
// thread, so a front end with an event loop posts them on.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "focuser/FocuserTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace focuser {

class DirectControl {
public:
    // The binding is the caller's and must outlive this object; nothing is
    // sent to it until the first call.
    explicit DirectControl(ZelcorBinding &binding);
    ~DirectControl();
    DirectControl(const DirectControl &) = delete;
    DirectControl &operator=(const DirectControl &) = delete;

    // Takes the adapter's lock before an open (nothing when it is held,
    // taken now or earlier), or says who holds it: "the adapter is in use by
    // indi_nelvaris_focus, process 1234".
    std::optional<std::string> takeLock();
    void releaseLock();

    // The adapter answered an open and has not been closed since.
    bool isOpen() const;
    // The adapter refused an off while the motor ran; the core sends it
    // again every few ms until one goes through.
    bool offRefused() const;

    // Each of the adapter's calls without an argument (Zelcor_Open,
    // Zelcor_FocuserForward, Zelcor_LEDRed...), its result as the adapter
    // gave it.
// The list of calls confuses the formatter.
// clang-format off
#define FOCUSER_DIRECT_CALL(name) std::int16_t name();
    ZELCOR_VOID_FUNCTIONS(FOCUSER_DIRECT_CALL)
#undef FOCUSER_DIRECT_CALL
    // clang-format on
    std::int16_t Zelcor_FocuserSpeed(std::int16_t speed);
    std::int16_t Zelcor_PWMFreq(std::int16_t code);
    // Zelcor_Open and, when the adapter answered, Zelcor_Reset: the open's
    // result.
    std::int16_t openAndReset();
    // The last off of a run: Zelcor_FocuserOff, tried again kLastOffRetries
    // times, a few ms apart, while the adapter refuses it.
    std::int16_t lastOff();
    // Waits, should a pulse be about to end, until its off command is sent.
    std::int16_t Zelcor_MicPosition(MicBuffer &buffer);

    // The results of the off and LED red commands that ended a pulse.
    struct PulseEnd {
        std::int16_t off = 0;
        std::int16_t red = 0;
        std::uint64_t pulse = 0; // which pulse: see latestPulse()
    };
    // Runs on the timing thread after each pulse that reached its end.
    void setPulseEnded(std::function<void(const PulseEnd &)> ended);

    using MotorCommand = std::int16_t (DirectControl::*)();
    // A timed pulse: the timing thread sends the motor command (so that no
    // delay of the caller's thread can come between it and the count) and,
    // `ms` after it, Zelcor_FocuserOff and Zelcor_LEDRed, whatever runs then,
    // and reports both results. While a pulse is being timed already the
    // command is only sent: that pulse's count stands. The motor command's
    // result.
    std::int16_t startPulse(MotorCommand motorCommand, int ms);
    // The number of the last pulse timed, so that a report that arrives late
    // is not taken for the end of a later pulse.
    std::uint64_t latestPulse() const;

    // --- Closed-loop operations ---
    struct OperationEnd {
        Result result;
        MotionModel model; // as the operation left it: measured or refined
    };
    // Both run on the operation thread and must return soon.
    void setOperationReports(std::function<void(const Progress &)> progress,
                             std::function<void(const OperationEnd &)> finished);
    // Each valid reading an operation takes while its motor runs, so that a
    // front end can show the focuser on its way. Runs on the operation
    // thread, between the readings of a run: it must return at once.
    void setRunReadings(std::function<void(double reading)> reading);
    // Each motor start and stop (FocuserTypes.h), for showing the motor's
    // runs.
    void setMotorChanges(MotorChanged changed);
    // Start the operation on the operation thread with this model and
    // return at once; false when one runs already or the adapter is closed.
    bool startCalibration(const PositionerSettings &settings, const MotionModel &model);
    bool startMoveTo(double target, const PositionerSettings &settings, const MotionModel &model);
    // Cancels the operation under way and switches its motor off now;
    // nothing when none runs (a manual pulse is left to its own end).
    void stopOperation();
    bool operationRunning() const;
    // Stops the operation under way and waits until its thread has ended
    // (its end is still reported), so that the adapter can be closed.
    void endOperation();

    // A validated position at rest: several readings combined, "XXXXXXX"
    // and garbled text rejected; nothing when no trustworthy sample could be
    // had.
    std::optional<double> samplePosition();
    // One raw micrometer text; nothing when the call failed.
    std::optional<std::string> readText();

private:
    struct Inside;
    std::unique_ptr<Inside> inside_;
};

} // namespace focuser
