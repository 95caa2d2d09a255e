// The focuser core's facade: opening and closing, the calls that start an
// operation (handed to the operation thread, FocuserOperations.cpp), stop,
// the snapshot, settings, model, readings, LED and PWM.
#include "focuser/Focuser.h"

#include "focuser/MotorSafety.h"

#include "focuser/internal/CoreParts.h"
#include "focuser/internal/FocuserLog.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/PulseTimer.h"

#include <QString>

#include <cmath>
#include <filesystem>

namespace focuser {
namespace {

// Settings a closed-loop operation can work with: positive tolerance and back-off, limits in
// order, at least one pass, and both speeds within 1..kFullSpeed. A fast speed of 0 makes them
// unusable, although a timed move accepts speed 0.
bool usable(const PositionerSettings &s)
{
    const auto speed = [](int v) { return v >= 1 && v <= kFullSpeed; };
    return s.tolerance > 0 && s.backOff > 0 && s.minPosition <= s.maxPosition && s.maxPasses >= 1 && speed(s.fastSpeed)
           && speed(s.fineSpeed);
}

// Tolerances and targets are sums of binary fractions: this much room keeps
// a reading exactly at the tolerance's edge within it.
constexpr double kEdgeRoom = 1e-9;
} // namespace

// While busy, the reading taken during the run and otherwise the last position. At rest, the
// target of the last arrived move, while it stands, wins over the last reading. Empty when neither
// is known.
std::optional<double> settledPosition(const Status &status)
{
    if (status.busy)
        return status.runReading ? status.runReading : status.position;
    return status.settledTarget ? status.settledTarget : status.position;
}

Focuser::Focuser() = default;

// Uses closeNow rather than close, so the adapter is closed even while it refuses the motor's off.
Focuser::~Focuser()
{
    closeNow();
}

std::shared_ptr<CoreParts> Focuser::parts() const
{
    // Hands out a share of the parts, so the caller can use them without holding mutex_ and a
    // concurrent close cannot free them underneath.
    const std::lock_guard lock(mutex_);
    return parts_;
}

bool Focuser::open(const std::string &libraryPath)
{
    // close() fails only while the adapter refuses the off. The old parts then stay in place and
    // nothing new is opened.
    if (!close()) {
        const std::lock_guard lock(mutex_);
        lastError_ = "the motor could not be switched off; the adapter stays open";
        return false;
    }
    // A relative path or a bare name would leave the choice of library to
    // the current directory or the loader's search.
    if (!std::filesystem::path(libraryPath).is_absolute()) {
        const std::lock_guard lock(mutex_);
        lastError_ = "the adapter library's path is not absolute: " + libraryPath;
        return false;
    }
    // Nothing is sent to the binding before the lock is taken.
    auto opened = std::make_shared<CoreParts>(std::make_unique<ZelcorBinding>(QString::fromStdString(libraryPath)));
    // Motor changes go through motorChanged, which takes motorMutex_ rather than mutex_.
    opened->adapter->onMotorChange(
        [this](std::optional<Direction> running, int speed) { motorChanged(running, speed); });
    std::string error;
    if (!opened->lock.acquire(error)) {
        const std::lock_guard lock(mutex_);
        lastError_ = error;
        return false;
    }
    // The lock is already held here, so a failed open must give it back for other programs.
    if (!opened->adapter->open(error)) {
        opened->lock.release();
        const std::lock_guard lock(mutex_);
        lastError_ = error;
        return false;
    }
    // Per-open state is reset, but model_ and settings_ carry over, so a model kept from before
    // still counts as calibrated.
    const std::lock_guard lock(mutex_);
    parts_ = opened;
    quit_ = false;
    job_.reset();
    readingWanted_ = false;
    cancelled_ = false;
    lastDirection_.reset();
    lastError_.clear();
    status_ = Status{};
    status_.open = true;
    status_.calibrated = model_.valid();
    // The worker holds its own share of the parts for as long as it runs.
    worker_ = std::thread([this, opened] {
        useCrashStackOnThisThread();
        work(opened);
    });
    return true;
}

bool Focuser::close()
{
    // A motor that may still run keeps the adapter, and the retries of its
    // off, until the off goes through.
    stop();
    if (const std::shared_ptr<CoreParts> p = parts(); p && p->adapter->offRefused()) {
        qCCritical(lcFocuser) << "not closing the adapter: the motor could not be switched off";
        return false;
    }
    closeNow();
    return true;
}

void Focuser::closeNow()
{
    std::shared_ptr<CoreParts> closing;
    {
        const std::lock_guard lock(mutex_);
        if (!parts_)
            return;
        // A callback on the worker thread cannot join its own thread, so it only cancels and
        // blocks pulses and leaves the parts open.
        if (worker_.get_id() == std::this_thread::get_id()) {
            qCWarning(lcFocuser) << "close() from a callback only stops; close from another thread";
            cancelled_ = true;
            parts_->timer->block();
            return;
        }
        // Moving parts_ out makes isOpen() false at once and lets no new job pass whyNot.
        closing = std::move(parts_);
        quit_ = true;
        cancelled_ = true;
    }
    changed_.notify_all();
    closing->timer->block();
    // The worker is joined before the adapter is closed, so no operation or reading is still using
    // it when it closes.
    worker_.join();
    closing->adapter->close();
    closing->lock.release();
    const std::lock_guard lock(mutex_);
    status_.open = false;
    status_.busy = false;
    status_.operation = Operation::None;
}

bool Focuser::isOpen() const
{
    const std::lock_guard lock(mutex_);
    return parts_ != nullptr;
}

std::string Focuser::lastError() const
{
    const std::lock_guard lock(mutex_);
    return lastError_;
}

std::optional<double> Focuser::readPosition()
{
    const std::shared_ptr<CoreParts> p = parts();
    if (!p)
        return std::nullopt;
    // Sampled outside mutex_, so a slow reading never holds up status() or stop(). notePosition
    // may end the settled target.
    const std::optional<double> position = p->sampler->sample();
    if (position) {
        const std::lock_guard lock(mutex_);
        notePosition(*position);
    }
    return position;
}

std::optional<std::string> Focuser::readRawText()
{
    const std::shared_ptr<CoreParts> p = parts();
    return p ? p->adapter->micText() : std::nullopt;
}

bool Focuser::requestReading()
{
    {
        const std::lock_guard lock(mutex_);
        if (!parts_)
            return false;
        // A flag rather than a queue: several requests before the worker wakes make one reading.
        readingWanted_ = true;
    }
    changed_.notify_all();
    return true;
}

bool Focuser::startTimedMove(Direction direction, int speed, int ms)
{
    Job job;
    job.operation = Operation::TimedMove;
    job.direction = direction;
    job.speed = speed;
    job.ms = ms;
    // submit validates the job, so out-of-range values are refused there rather than here.
    return submit(job);
}

bool Focuser::startMoveTo(double target)
{
    Job job;
    job.operation = Operation::MoveTo;
    job.target = target;
    return submit(job);
}

bool Focuser::startCalibration()
{
    Job job;
    job.operation = Operation::Calibration;
    return submit(job);
}

// Runs under mutex_, held by submit. Example: ms 0 or 60001 is refused, as is a move to an
// uncalibrated model unless calibrateIfNeeded is set.
std::optional<std::string> Focuser::whyNot(const Job &job) const
{
    if (!parts_)
        return "the adapter is not open";
    if (status_.busy)
        return "another operation runs";
    switch (job.operation) {
    case Operation::TimedMove:
        if (job.speed < 0 || job.speed > kFullSpeed)
            return "speed outside 0..255";
        if (job.ms < 1 || job.ms > Focuser::kMaxMoveMs)
            return "length outside 1.." + std::to_string(Focuser::kMaxMoveMs) + " ms";
        break;
    case Operation::MoveTo:
        if (!usable(settings_))
            return "positioner settings out of range";
        if (!std::isfinite(job.target) || job.target < settings_.minPosition || job.target > settings_.maxPosition)
            return "target outside the limits";
        if (!hasSpeeds(model_, settings_) && !settings_.calibrateIfNeeded)
            return "not calibrated";
        break;
    case Operation::Calibration:
        if (!usable(settings_))
            return "positioner settings out of range";
        break;
    case Operation::None:
        break;
    }
    return std::nullopt;
}

bool Focuser::submit(const Job &job)
{
    {
        std::unique_lock lock(mutex_);
        if (const std::optional<std::string> why = whyNot(job)) {
            // Unlocked first because refuse takes mutex_ itself, and std::mutex cannot be locked
            // twice by one thread.
            lock.unlock();
            const std::optional<double> target =
                job.operation == Operation::MoveTo ? std::optional<double>(job.target) : std::nullopt;
            return refuse(job.operation, *why, target);
        }
        job_ = job;
        // A move to where the last one arrived, the focuser still there:
        // nothing to do, and nothing is sent to the motor.
        if (job.operation == Operation::MoveTo && status_.settledTarget
            && std::fabs(*status_.settledTarget - job.target) < kEdgeRoom)
            job_->settledTolerance = status_.settledTolerance;
        // Any accepted job ends the settled state. A move to the same target keeps only the
        // tolerance, in its job.
        status_.settledTarget.reset();
        cancelled_ = false;
        status_.busy = true;
        status_.operation = job.operation;
        status_.pass = 0;
        status_.target = job.operation == Operation::MoveTo ? std::optional<double>(job.target) : std::nullopt;
        status_.runReading.reset();
    }
    // Wakes the worker waiting on changed_ for job_.
    changed_.notify_all();
    return true;
}

bool Focuser::refuse(Operation operation, const std::string &why, std::optional<double> target)
{
    const std::lock_guard lock(mutex_);
    Result r;
    r.operation = operation;
    r.outcome = Outcome::Refused;
    // The refusal becomes status().last, and finishedCount grows, so a poller sees a new result
    // even though nothing ran.
    r.position = status_.position;
    r.target = target;
    r.message = why;
    status_.last = r;
    ++status_.finishedCount;
    lastError_ = why;
    return false;
}

// Under the lock, so that the operation thread cannot let pulses start again
// between the flag and the block.
void Focuser::stop()
{
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (parts_)
        parts_->timer->block();
}

bool Focuser::waitIdle(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked before any wait, so an idle core returns true at once. Otherwise it
    // is woken by notifies on changed_.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !status_.busy; });
}

void Focuser::notePosition(double position)
{
    status_.position = position;
    // Example: settled target 5.0000 with tolerance 0.0005. A reading of 5.0004 keeps it, and
    // 5.0006 ends it.
    if (status_.settledTarget && std::fabs(position - *status_.settledTarget) > status_.settledTolerance + kEdgeRoom)
        status_.settledTarget.reset();
}

void Focuser::noteSettled(const Result &result)
{
    // Every result clears the settled target. Only a MoveTo that arrived, with a target, sets it
    // again along with its tolerance.
    status_.settledTarget.reset();
    if (result.operation == Operation::MoveTo && result.outcome == Outcome::Arrived && result.target) {
        status_.settledTarget = result.target;
        status_.settledTolerance = result.tolerance;
    }
}

Status Focuser::status() const
{
    const std::lock_guard lock(mutex_);
    Status s = status_;
    // motorOn, motorOffRefused and calibrated are read fresh from the adapter and model, not from
    // the stored status_.
    s.motorOn = parts_ && parts_->adapter->motorOn();
    s.motorOffRefused = parts_ && parts_->adapter->offRefused();
    s.calibrated = model_.valid();
    return s;
}

void Focuser::setCallbacks(Callbacks callbacks)
{
    {
        // The motor callback is stored apart first, under motorMutex_, because motorChanged never
        // takes mutex_.
        const std::lock_guard lock(motorMutex_);
        motorCallback_ = callbacks.motor;
    }
    const std::lock_guard lock(mutex_);
    callbacks_ = std::move(callbacks);
}

void Focuser::motorChanged(std::optional<Direction> running, int speed)
{
    // The lock is held while the callback runs, so setCallbacks waits for a call in flight before
    // replacing it.
    const std::lock_guard lock(motorMutex_);
    if (motorCallback_)
        motorCallback_(running, speed);
}

void Focuser::setPositionerSettings(const PositionerSettings &settings)
{
    const std::lock_guard lock(mutex_);
    settings_ = settings;
}

PositionerSettings Focuser::positionerSettings() const
{
    const std::lock_guard lock(mutex_);
    return settings_;
}

MotionModel Focuser::motionModel() const
{
    const std::lock_guard lock(mutex_);
    return model_;
}

void Focuser::setMotionModel(const MotionModel &model)
{
    const std::lock_guard lock(mutex_);
    model_ = model;
}

bool Focuser::setLed(Led led)
{
    const std::shared_ptr<CoreParts> p = parts();
    // Short-circuits to false when the adapter is closed.
    return p && p->adapter->setLed(led);
}

bool Focuser::setPwmFrequency(PwmFrequency frequency)
{
    const std::shared_ptr<CoreParts> p = parts();
    // The enum's value is passed as the adapter's PWM code.
    return p && p->adapter->setPwmCode(static_cast<int>(frequency));
}

} // namespace focuser
