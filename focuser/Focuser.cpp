#include "focuser/Focuser.h"

#include "focuser/OpenParts.h"

#include "focuser/Calibrator.h"
#include "focuser/FocuserLog.h"
#include "focuser/GuardedAdapter.h"
#include "focuser/MicReading.h"
#include "focuser/MotorRun.h"
#include "focuser/Positioner.h"
#include "focuser/PulseTimer.h"
#include "focuser/Watchdog.h"

#include <QString>

#include <cmath>
#include <filesystem>

namespace focuser {
namespace {
// Pause after a timed move before its position is sampled.
constexpr double kTimedMoveSettleMs = 25.0;
constexpr int kFullSpeed = 255;

bool hasSpeeds(const MotionModel &model, const PositionerSettings &settings)
{
    for (Direction d : {Direction::Forward, Direction::Reverse}) {
        if (!model.find(settings.fastSpeed, d) || !model.find(settings.fineSpeed, d))
            return false;
    }
    return true;
}

std::vector<int> calibrationSpeeds(const PositionerSettings &settings)
{
    if (settings.fineSpeed == settings.fastSpeed)
        return {settings.fastSpeed};
    return {settings.fastSpeed, settings.fineSpeed};
}
} // namespace

OpenParts::OpenParts(std::unique_ptr<GuardedAdapter> opened)
    : adapter(std::move(opened)),
      watchdog(std::make_unique<Watchdog>(*adapter)),
      timer(std::make_unique<PulseTimer>(*adapter, *watchdog)),
      sampler(std::make_unique<PositionSampler>(*adapter))
{
}

OpenParts::~OpenParts()
{
    // The timer first (it cuts a pulse under way), then its watchdog, then
    // the adapter, closed if close() has not done so yet.
    timer.reset();
    watchdog.reset();
    adapter->close();
}

Focuser::Focuser() = default;

Focuser::~Focuser()
{
    close();
}

std::shared_ptr<OpenParts> Focuser::parts() const
{
    const std::lock_guard lock(mutex_);
    return parts_;
}

bool Focuser::open(const std::string &libraryPath)
{
    close();
    // A relative path or a bare name would leave the choice of library to
    // the current directory or the loader's search.
    if (!std::filesystem::path(libraryPath).is_absolute()) {
        const std::lock_guard lock(mutex_);
        lastError_ = "the adapter library's path is not absolute: " + libraryPath;
        return false;
    }
    auto adapter = std::make_unique<GuardedAdapter>(std::make_unique<ZelcorBinding>(QString::fromStdString(libraryPath)));
    std::string error;
    if (!adapter->open(error)) {
        const std::lock_guard lock(mutex_);
        lastError_ = error;
        return false;
    }
    auto opened = std::make_shared<OpenParts>(std::move(adapter));
    const std::lock_guard lock(mutex_);
    parts_ = opened;
    quit_ = false;
    job_.reset();
    cancelled_ = false;
    lastDirection_.reset();
    lastError_.clear();
    status_ = Status{};
    status_.open = true;
    status_.calibrated = model_.valid();
    worker_ = std::thread([this, opened] { work(opened); });
    return true;
}

void Focuser::close()
{
    std::shared_ptr<OpenParts> closing;
    {
        const std::lock_guard lock(mutex_);
        if (!parts_)
            return;
        if (worker_.get_id() == std::this_thread::get_id()) {
            qCWarning(lcFocuser) << "close() from a callback only stops; close from another thread";
            cancelled_ = true;
            parts_->timer->block();
            return;
        }
        closing = std::move(parts_);
        quit_ = true;
        cancelled_ = true;
    }
    changed_.notify_all();
    closing->timer->block();
    worker_.join();
    closing->adapter->close();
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
    const std::shared_ptr<OpenParts> p = parts();
    if (!p)
        return std::nullopt;
    const std::optional<double> position = p->sampler->sample();
    if (position) {
        const std::lock_guard lock(mutex_);
        status_.position = position;
    }
    return position;
}

std::optional<std::string> Focuser::readRawText()
{
    const std::shared_ptr<OpenParts> p = parts();
    return p ? p->adapter->micText() : std::nullopt;
}

bool Focuser::startTimedMove(Direction direction, int speed, int ms)
{
    Job job;
    job.operation = Operation::TimedMove;
    job.direction = direction;
    job.speed = speed;
    job.ms = ms;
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
        if (!std::isfinite(job.target) || job.target < settings_.minPosition || job.target > settings_.maxPosition)
            return "target outside the limits";
        if (!hasSpeeds(model_, settings_) && !settings_.calibrateIfNeeded)
            return "not calibrated";
        break;
    case Operation::Calibration:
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
            lock.unlock();
            const std::optional<double> target =
                job.operation == Operation::MoveTo ? std::optional<double>(job.target) : std::nullopt;
            return refuse(job.operation, *why, target);
        }
        job_ = job;
        cancelled_ = false;
        status_.busy = true;
        status_.operation = job.operation;
        status_.pass = 0;
        status_.target = job.operation == Operation::MoveTo ? std::optional<double>(job.target) : std::nullopt;
    }
    changed_.notify_all();
    return true;
}

bool Focuser::refuse(Operation operation, const std::string &why, std::optional<double> target)
{
    const std::lock_guard lock(mutex_);
    Result r;
    r.operation = operation;
    r.outcome = Outcome::Refused;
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
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !status_.busy; });
}

Status Focuser::status() const
{
    const std::lock_guard lock(mutex_);
    Status s = status_;
    s.motorOn = parts_ && parts_->adapter->motorOn();
    s.calibrated = model_.valid();
    return s;
}

void Focuser::setCallbacks(Callbacks callbacks)
{
    const std::lock_guard lock(mutex_);
    callbacks_ = std::move(callbacks);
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
    const std::shared_ptr<OpenParts> p = parts();
    return p && p->adapter->setLed(led);
}

bool Focuser::setPwmFrequency(PwmFrequency frequency)
{
    const std::shared_ptr<OpenParts> p = parts();
    return p && p->adapter->setPwmCode(static_cast<int>(frequency));
}

// --- The operation thread ---

void Focuser::work(std::shared_ptr<OpenParts> parts)
{
    while (const std::optional<Job> job = nextJob(*parts)) {
        const Clock::time_point started = Clock::now();
        Result r = runJob(*parts, *job);
        r.operation = job->operation;
        r.elapsedMs = msBetween(started, Clock::now());
        publish(r);
    }
}

// The next job to run; nothing once the core closes. A job stopped before it
// began ends as cancelled without a motor command.
std::optional<Focuser::Job> Focuser::nextJob(OpenParts &parts)
{
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return quit_ || job_; });
            job = job_;
            job_.reset();
            if (!quit_ && job && !cancelled_) {
                parts.timer->unblock();
                return job;
            }
        }
        if (job) {
            Result r;
            r.operation = job->operation;
            r.outcome = Outcome::Cancelled;
            r.message = "stopped";
            publish(r);
        }
        const std::lock_guard lock(mutex_);
        if (quit_)
            return std::nullopt;
    }
}

Result Focuser::runJob(OpenParts &parts, const Job &job)
{
    switch (job.operation) {
    case Operation::TimedMove:
        return timedMove(parts, job);
    case Operation::Calibration:
        return calibrate(parts);
    case Operation::MoveTo:
        return moveTo(parts, job);
    case Operation::None:
        break;
    }
    return Result{};
}

Result Focuser::timedMove(OpenParts &parts, const Job &job)
{
    MotorRun run(*parts.timer, *parts.sampler, cancelled_);
    MotorRun::Plan plan;
    plan.pulse = {job.direction, job.speed, double(job.ms), double(job.ms)};
    plan.settleMs = kTimedMoveSettleMs;
    const MotorRun::Outcome outcome = run.run(plan);
    if (outcome.started)
        lastDirection_ = job.direction;
    Result r;
    r.position = outcome.rest;
    if (outcome.cancelled) {
        r.outcome = Outcome::Cancelled;
        r.message = "stopped";
    } else if (!outcome.started) {
        r.outcome = Outcome::Failed;
        r.message = "the adapter refused to start the motor";
    } else {
        r.outcome = Outcome::Done;
    }
    return r;
}

Result Focuser::calibrate(OpenParts &parts)
{
    const PositionerSettings settings = positionerSettings();
    MotorRun run(*parts.timer, *parts.sampler, cancelled_);
    Calibrator calibrator(run, *parts.sampler, cancelled_);
    calibrator.onRun = [this](int n, std::optional<double> position) {
        progress({Operation::Calibration, n, position, std::nullopt});
    };
    std::string why;
    const std::optional<MotionModel> model = calibrator.calibrate(calibrationSpeeds(settings), lastDirection_, why);
    Result r;
    r.position = status().position;
    if (!model) {
        r.outcome = cancelled_ ? Outcome::Cancelled : Outcome::Failed;
        r.message = why;
        return r;
    }
    setMotionModel(*model);
    r.outcome = Outcome::Done;
    return r;
}

Result Focuser::moveTo(OpenParts &parts, const Job &job)
{
    const PositionerSettings settings = positionerSettings();
    if (!hasSpeeds(motionModel(), settings)) {
        const Result calibration = calibrate(parts);
        if (calibration.outcome != Outcome::Done) {
            Result r = calibration;
            r.target = job.target;
            r.message = "calibration before the move: " + calibration.message;
            return r;
        }
    }
    MotionModel model = motionModel();
    MotorRun run(*parts.timer, *parts.sampler, cancelled_);
    Positioner positioner(run, *parts.sampler, cancelled_);
    positioner.onPass = [this, &job](int pass, std::optional<double> position) {
        progress({Operation::MoveTo, pass, position, job.target});
    };
    const Result r = positioner.moveTo(job.target, settings, model, lastDirection_);
    setMotionModel(model);
    return r;
}

void Focuser::publish(const Result &result)
{
    std::function<void(const Result &)> finished;
    {
        const std::lock_guard lock(mutex_);
        status_.busy = false;
        status_.operation = Operation::None;
        status_.target.reset();
        if (result.position)
            status_.position = result.position;
        status_.last = result;
        ++status_.finishedCount;
        finished = callbacks_.finished;
    }
    changed_.notify_all();
    if (finished)
        finished(result);
}

void Focuser::progress(const Progress &report)
{
    std::function<void(const Progress &)> reporter;
    {
        const std::lock_guard lock(mutex_);
        status_.pass = report.pass;
        if (report.position)
            status_.position = report.position;
        reporter = callbacks_.progress;
    }
    if (reporter)
        reporter(report);
}

} // namespace focuser
