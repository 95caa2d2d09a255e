/*
 * Forwards the binding's calls through the guarded adapter in CoreParts, times manual pulses on a
 * PulseTimer whose end switches the motor off and the red LED on, and runs one calibration or
 * move-to at a time on its own thread. The report callbacks are stored under one mutex and each is
 * copied out before it is called, so it runs outside the lock. A separate mutex keeps the running
 * flag together with the timer's block: stopOperation sets the cancel flag and blocks the timer,
 * and the operation thread unblocks it and clears the flag when it ends. The destructor clears
 * every report and then stops and joins the operation.
 */
#include "focuser/DirectControl.h"

#include "focuser/MotorSafety.h"

#include "focuser/internal/ClosedLoop.h"
#include "focuser/internal/CoreParts.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/PulseTimer.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace focuser {

struct DirectControl::Inside {
    explicit Inside(ZelcorBinding &binding) : parts(binding) {}

    using Operation = std::function<Result(ClosedLoopParts &, MotionModel &)>;
    bool startOperation(Operation operation, const MotionModel &model);
    void runOperation(const Operation &operation, MotionModel model);
    void reportProgress(const Progress &report);
    void reportRunReading(double reading);
    void stopOperation();
    void endOperation();

    bool timeRun(PulseTimer::RunStart start, int ms);
    void endPulse(std::uint64_t pulse);

    // Before the parts, so that a pulse's end reported on the timing thread
    // finds them until the timer has ended.
    std::mutex mutex;
    std::function<void(const PulseEnd &)> ended;
    CoreParts parts;
    // Numbers each timed pulse, so a PulseEnd can be told apart from a later pulse's.
    std::atomic<std::uint64_t> latestPulse{0};

    std::mutex operationMutex; // the running flag with the timer's block
    std::atomic<bool> operationRunning{false};
    std::atomic<bool> cancelled{false};
    std::optional<Direction> lastDirection; // the operation thread's alone
    std::function<void(const Progress &)> progress;
    std::function<void(const OperationEnd &)> finished;
    std::function<void(double)> runReading;
    // Last, so that it ends before the parts it uses.
    std::thread operation;
};

DirectControl::DirectControl(ZelcorBinding &binding) : inside_(std::make_unique<Inside>(binding)) {}

DirectControl::~DirectControl()
{
    // No report into a caller that is going away; the timer, ended first
    // with the parts, still switches off a pulse under way.
    setPulseEnded({});
    setOperationReports({}, {});
    // Sets the cancel flag and joins, so no operation thread outlives this object.
    endOperation();
}

std::optional<std::string> DirectControl::takeLock()
{
    std::string why;
    // No text means the lock is held; otherwise the reason it could not be taken.
    if (inside_->parts.lock.acquire(why))
        return std::nullopt;
    return why;
}

void DirectControl::releaseLock()
{
    inside_->parts.lock.release();
}

bool DirectControl::isOpen() const
{
    return inside_->parts.adapter->bindingOpen();
}

bool DirectControl::offRefused() const
{
    return inside_->parts.adapter->offRefused();
}

// clang-format off
#define FOCUSER_DIRECT_CALL(name)                                                                                  \
    std::int16_t DirectControl::name() { return inside_->parts.adapter->call(&ZelcorBinding::name); }
// Defines one method for each name in ZELCOR_VOID_FUNCTIONS, each passing the binding's function
// of that name to the adapter's call.
ZELCOR_VOID_FUNCTIONS(FOCUSER_DIRECT_CALL)
#undef FOCUSER_DIRECT_CALL
// clang-format on

std::int16_t DirectControl::Zelcor_FocuserSpeed(std::int16_t speed)
{
    return inside_->parts.adapter->callWith(&ZelcorBinding::Zelcor_FocuserSpeed, speed);
}

std::int16_t DirectControl::Zelcor_PWMFreq(std::int16_t code)
{
    return inside_->parts.adapter->callWith(&ZelcorBinding::Zelcor_PWMFreq, code);
}

std::int16_t DirectControl::openAndReset()
{
    return inside_->parts.adapter->openAndReset();
}

std::int16_t DirectControl::lastOff()
{
    return inside_->parts.adapter->lastOff();
}

std::int16_t DirectControl::Zelcor_MicPosition(MicBuffer &buffer)
{
    return inside_->parts.adapter->micBuffer(buffer);
}

void DirectControl::setPulseEnded(std::function<void(const PulseEnd &)> ended)
{
    const std::lock_guard lock(inside_->mutex);
    inside_->ended = std::move(ended);
}

std::int16_t DirectControl::startPulse(MotorCommand motorCommand, int ms)
{
    std::int16_t result = 0;
    // When timed, the command runs inside the timer's start and reports the adapter's lastStart;
    // when ms is 0 or the timer refuses, the command runs directly and nothing switches it off
    // later.
    const bool timed = inside_->timeRun(
        [this, motorCommand, &result] {
            result = (this->*motorCommand)();
            return std::optional(inside_->parts.adapter->lastStart());
        },
        ms);
    if (!timed)
        result = (this->*motorCommand)();
    return result;
}

std::uint64_t DirectControl::latestPulse() const
{
    return inside_->latestPulse.load();
}

bool DirectControl::Inside::timeRun(PulseTimer::RunStart start, int ms)
{
    if (ms <= 0)
        return false;
    const std::uint64_t pulse = latestPulse + 1;
    // The number is counted before the pulse can end, so its report finds
    // itself the latest; a refused start leaves it as it was.
    const std::uint64_t before = latestPulse.exchange(pulse);
    // The end callback carries this pulse's number into its report.
    if (parts.timer->time(std::move(start), ms, [this, pulse] { endPulse(pulse); }))
        return true;
    latestPulse = before;
    return false;
}

void DirectControl::Inside::endPulse(std::uint64_t pulse)
{
    PulseEnd end;
    end.pulse = pulse;
    // Off first, then the LED; both results go into the report.
    end.off = parts.adapter->call(&ZelcorBinding::Zelcor_FocuserOff);
    end.red = parts.adapter->call(&ZelcorBinding::Zelcor_LEDRed);
    std::function<void(const PulseEnd &)> report;
    {
        const std::lock_guard lock(mutex);
        // Called outside the lock, since the mutex is not recursive and a report that called
        // setPulseEnded would otherwise deadlock.
        report = ended;
    }
    if (report)
        report(end);
}

void DirectControl::setOperationReports(std::function<void(const Progress &)> progress,
                                        std::function<void(const OperationEnd &)> finished)
{
    const std::lock_guard lock(inside_->mutex);
    inside_->progress = std::move(progress);
    inside_->finished = std::move(finished);
}

void DirectControl::setRunReadings(std::function<void(double)> reading)
{
    const std::lock_guard lock(inside_->mutex);
    inside_->runReading = std::move(reading);
}

void DirectControl::setMotorChanges(MotorChanged changed)
{
    // Motor changes go straight to the adapter, not through this class's mutex.
    inside_->parts.adapter->onMotorChange(std::move(changed));
}

bool DirectControl::startCalibration(const PositionerSettings &settings, const MotionModel &model)
{
    return inside_->startOperation(
        [settings](ClosedLoopParts &parts, MotionModel &m) { return calibrateModel(parts, settings, m); }, model);
}

bool DirectControl::startMoveTo(double target, const PositionerSettings &settings, const MotionModel &model)
{
    return inside_->startOperation(
        [target, settings](ClosedLoopParts &parts, MotionModel &m) { return moveToTarget(parts, target, settings, m); },
        model);
}

bool DirectControl::Inside::startOperation(Operation operation, const MotionModel &model)
{
    const std::lock_guard lock(operationMutex);
    // False tells the caller nothing started: one operation runs at a time, and only on an open
    // adapter.
    if (operationRunning || !parts.adapter->isOpen())
        return false;
    // The thread of the last operation has reported its end already.
    if (this->operation.joinable())
        this->operation.join();
    // Cleared before the thread starts, so an earlier stop cannot cancel the new operation.
    cancelled = false;
    operationRunning = true;
    this->operation = std::thread([this, operation = std::move(operation), model] {
        useCrashStackOnThisThread();
        runOperation(operation, model);
    });
    return true;
}

void DirectControl::Inside::runOperation(const Operation &operation, MotionModel model)
{
    ClosedLoopParts loop = parts.closedLoop(
        cancelled, lastDirection, [this](double reading) { reportRunReading(reading); },
        [this](const Progress &report) { reportProgress(report); });
    OperationEnd end;
    end.result = parts.runOperation([&] { return operation(loop, model); });
    // The operation gets its own copy of the model and may change it; the changed copy is what the
    // end report carries.
    end.model = model;
    {
        // A stop that came too late to cut anything leaves the timer
        // blocked; the manual pulses need it again.
        const std::lock_guard lock(operationMutex);
        parts.timer->unblock();
        // Done under the same mutex stopOperation checks, so a stop cannot block the timer after
        // this operation has already unblocked it.
        operationRunning = false;
    }
    std::function<void(const OperationEnd &)> report;
    {
        const std::lock_guard lock(mutex);
        report = finished;
    }
    // Reported after the flag is cleared, so operationRunning() already reads false when the
    // report arrives.
    if (report)
        report(end);
}

void DirectControl::Inside::reportProgress(const Progress &report)
{
    std::function<void(const Progress &)> reporter;
    {
        const std::lock_guard lock(mutex);
        reporter = progress;
    }
    if (reporter)
        reporter(report);
}

void DirectControl::Inside::reportRunReading(double reading)
{
    std::function<void(double)> report;
    {
        const std::lock_guard lock(mutex);
        report = runReading;
    }
    if (report)
        report(reading);
}

void DirectControl::stopOperation()
{
    inside_->stopOperation();
}

void DirectControl::Inside::stopOperation()
{
    const std::lock_guard lock(operationMutex);
    // Nothing to stop: the timer stays unblocked for manual pulses.
    if (!operationRunning)
        return;
    cancelled = true;
    // The stop works through the blocked timer and the cancel flag; runOperation unblocks the
    // timer when the operation ends.
    parts.timer->block();
}

bool DirectControl::operationRunning() const
{
    return inside_->operationRunning.load();
}

void DirectControl::endOperation()
{
    inside_->endOperation();
}

void DirectControl::Inside::endOperation()
{
    // Stops first, so the join waits only for the operation to notice the cancel.
    stopOperation();
    if (operation.joinable())
        operation.join();
}

std::optional<double> DirectControl::samplePosition()
{
    return inside_->parts.sampler->sample();
}

std::optional<std::string> DirectControl::readText()
{
    return inside_->parts.adapter->micText();
}

} // namespace focuser
