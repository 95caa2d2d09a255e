#include "focuser/DirectControl.h"

namespace focuser {

DirectControl::DirectControl(ZelcorBinding &binding) : adapter_(binding)
{
    // An off the adapter refused is sent again until it answers.
    adapter_.onOffRefused([this] { watchdog_.retryOff(); });
}

DirectControl::~DirectControl()
{
    // No report into a caller that is going away; the timer, destroyed
    // first, still switches off a pulse under way.
    setPulseEnded({});
    setOperationReports({}, {});
    endOperation();
    adapter_.onOffRefused(nullptr);
}

std::optional<std::string> DirectControl::takeLock()
{
    std::string why;
    if (lock_.acquire(why))
        return std::nullopt;
    return why;
}

void DirectControl::releaseLock()
{
    lock_.release();
}

void DirectControl::setPulseEnded(std::function<void(const PulseEnd &)> ended)
{
    const std::lock_guard lock(mutex_);
    ended_ = std::move(ended);
}

std::int16_t DirectControl::startPulse(MotorCommand motorCommand, int ms)
{
    std::int16_t result = 0;
    const bool timed = timeRun(
        [this, motorCommand, &result] {
            result = (this->*motorCommand)();
            return std::optional(adapter_.lastStart());
        },
        ms);
    if (!timed)
        result = (this->*motorCommand)();
    return result;
}

bool DirectControl::timeRun(PulseTimer::RunStart start, int ms)
{
    if (ms <= 0)
        return false;
    const std::uint64_t pulse = latestPulse_ + 1;
    // The number is counted before the pulse can end, so its report finds
    // itself the latest; a refused start leaves it as it was.
    const std::uint64_t before = latestPulse_.exchange(pulse);
    if (timer_.time(std::move(start), ms, [this, pulse] { endPulse(pulse); }))
        return true;
    latestPulse_ = before;
    return false;
}

void DirectControl::endPulse(std::uint64_t pulse)
{
    PulseEnd end;
    end.pulse = pulse;
    end.off = adapter_.call(&ZelcorBinding::Zelcor_FocuserOff);
    end.red = adapter_.call(&ZelcorBinding::Zelcor_LEDRed);
    std::function<void(const PulseEnd &)> ended;
    {
        const std::lock_guard lock(mutex_);
        ended = ended_;
    }
    if (ended)
        ended(end);
}

void DirectControl::setOperationReports(std::function<void(const Progress &)> progress,
                                        std::function<void(const OperationEnd &)> finished)
{
    const std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
    finished_ = std::move(finished);
}

bool DirectControl::startCalibration(const PositionerSettings &settings, const MotionModel &model)
{
    return startOperation(
        [settings](ClosedLoopParts &parts, MotionModel &m) { return calibrateModel(parts, settings, m); }, model);
}

bool DirectControl::startMoveTo(double target, const PositionerSettings &settings, const MotionModel &model)
{
    return startOperation(
        [target, settings](ClosedLoopParts &parts, MotionModel &m) { return moveToTarget(parts, target, settings, m); },
        model);
}

bool DirectControl::startOperation(Operation operation, const MotionModel &model)
{
    const std::lock_guard lock(operationMutex_);
    if (operationRunning_ || !adapter_.isOpen())
        return false;
    // The thread of the last operation has reported its end already.
    if (operation_.joinable())
        operation_.join();
    cancelled_ = false;
    operationRunning_ = true;
    operation_ = std::thread([this, operation = std::move(operation), model] { runOperation(operation, model); });
    return true;
}

void DirectControl::runOperation(const Operation &operation, MotionModel model)
{
    ClosedLoopParts parts{timer_,
                          sampler_,
                          cancelled_,
                          lastDirection_,
                          [this](double reading) { reportRunReading(reading); },
                          [this](const Progress &report) { reportProgress(report); }};
    OperationEnd end{operation(parts, model), model};
    if (adapter_.offRefused()) {
        end.result.outcome = Outcome::Failed;
        end.result.message = "the motor could not be switched off";
    }
    {
        // A stop that came too late to cut anything leaves the timer
        // blocked; the manual pulses need it again.
        const std::lock_guard lock(operationMutex_);
        timer_.unblock();
        operationRunning_ = false;
    }
    std::function<void(const OperationEnd &)> finished;
    {
        const std::lock_guard lock(mutex_);
        finished = finished_;
    }
    if (finished)
        finished(end);
}

void DirectControl::reportProgress(const Progress &report)
{
    std::function<void(const Progress &)> progress;
    {
        const std::lock_guard lock(mutex_);
        progress = progress_;
    }
    if (progress)
        progress(report);
}

void DirectControl::setRunReadings(std::function<void(double)> reading)
{
    const std::lock_guard lock(mutex_);
    runReading_ = std::move(reading);
}

void DirectControl::reportRunReading(double reading)
{
    std::function<void(double)> report;
    {
        const std::lock_guard lock(mutex_);
        report = runReading_;
    }
    if (report)
        report(reading);
}

void DirectControl::stopOperation()
{
    const std::lock_guard lock(operationMutex_);
    if (!operationRunning_)
        return;
    cancelled_ = true;
    timer_.block();
}

void DirectControl::endOperation()
{
    stopOperation();
    if (operation_.joinable())
        operation_.join();
}

} // namespace focuser
