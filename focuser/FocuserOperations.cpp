// The operation thread of the focuser core: it takes one job at a time from
// the facade, runs it (timed move, calibration, move to a position) and
// publishes the result.
#include "focuser/Focuser.h"

#include "focuser/internal/ClosedLoop.h"
#include "focuser/internal/CoreParts.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/MotorRun.h"
#include "focuser/internal/PulseTimer.h"

#include <cmath>
#include <utility>

namespace focuser {
namespace {
// Pause after a timed move before its position is sampled.
constexpr double kTimedMoveSettleMs = 25.0;
} // namespace

// Runs jobs until nextJob returns nothing. The elapsed time is measured around runOperation, and
// the operation is stamped onto the result afterwards, so a run function does not need to set
// either field.
void Focuser::work(std::shared_ptr<CoreParts> parts)
{
    while (const std::optional<Job> job = nextJob(*parts)) {
        const Clock::time_point started = Clock::now();
        Result r = parts->runOperation([&] { return runJob(*parts, *job); });
        r.operation = job->operation;
        r.elapsedMs = msBetween(started, Clock::now());
        publish(r);
    }
}

// The next job to run; nothing once the core closes. A job stopped before it
// began ends as cancelled without a motor command.
std::optional<Focuser::Job> Focuser::nextJob(CoreParts &parts)
{
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(mutex_);
            // The loop wakes when the core quits, when a job is queued or when a reading is
            // requested.
            changed_.wait(lock, [this] { return quit_ || job_ || readingWanted_; });
            // A reading is served only when no job waits and the core is not closing, so a queued
            // job goes first.
            if (!quit_ && !job_ && std::exchange(readingWanted_, false)) {
                // The lock is released because takeReading locks mutex_ itself and calls the
                // adapter. After it, continue goes back to waiting.
                lock.unlock();
                takeReading(parts);
                continue;
            }
            // The job slot is emptied whether or not the job runs, so a cancelled job is dropped
            // rather than run later.
            job = job_;
            job_.reset();
            if (!quit_ && job && !cancelled_) {
                parts.timer->unblock();
                return job;
            }
        }
        // A job taken but not run, because the core is quitting or the job was cancelled, still
        // gets one published Cancelled result, with no position and no motor command.
        if (job) {
            Result r;
            r.operation = job->operation;
            r.outcome = Outcome::Cancelled;
            r.message = "stopped";
            publish(r);
        }
        // Quit is checked again under the lock. Otherwise the loop waits for the next job.
        const std::lock_guard lock(mutex_);
        if (quit_)
            return std::nullopt;
    }
}

Result Focuser::runJob(CoreParts &parts, const Job &job)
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
    // Operation::None falls through to a default Result, whose outcome is None.
    return Result{};
}

Result Focuser::timedMove(CoreParts &parts, const Job &job)
{
    MotorRun run(*parts.timer, *parts.sampler, cancelled_);
    MotorRun::Plan plan;
    plan.pulse = {job.direction, job.speed, double(job.ms), double(job.ms)};
    plan.settleMs = kTimedMoveSettleMs;
    const MotorRun::Outcome outcome = run.run(plan);
    // The direction is recorded whenever the motor started, even if the run was later cancelled.
    // The closed-loop parts are given lastDirection_.
    if (outcome.started)
        lastDirection_ = job.direction;
    Result r;
    // The rest position is reported whatever the outcome, including cancelled and failed runs.
    r.position = outcome.rest;
    if (outcome.cancelled) {
        r.outcome = Outcome::Cancelled;
        r.message = "stopped";
    } else if (!outcome.started) {
        r.outcome = Outcome::Failed;
        r.message = "the adapter refused to start the motor";
    } else if (const double ran = outcome.pulse.lengthMs(); ran > job.ms + Focuser::kLatePulseMs) {
        r.outcome = Outcome::Failed;
        r.message =
            "the motor ran " + std::to_string(std::lround(ran)) + " ms instead of " + std::to_string(job.ms) + " ms";
    } else {
        r.outcome = Outcome::Done;
    }
    return r;
}

ClosedLoopParts Focuser::closedLoopParts(CoreParts &parts)
{
    // Readings taken during a run go into status_.runReading, and stage reports go through
    // progress().
    return parts.closedLoop(
        cancelled_, lastDirection_, [this](double reading) { noteRunReading(reading); },
        [this](const Progress &report) { progress(report); });
}

Result Focuser::calibrate(CoreParts &parts)
{
    ClosedLoopParts loop = closedLoopParts(parts);
    // The calibration works on a copy of the model, and only a Done outcome replaces the stored
    // model. A failed or cancelled calibration keeps the old one.
    MotionModel model = motionModel();
    Result r = calibrateModel(loop, positionerSettings(), model);
    if (r.outcome == Outcome::Done)
        setMotionModel(model);
    r.position = status().position;
    return r;
}

Result Focuser::moveTo(CoreParts &parts, const Job &job)
{
    // A job that carries a settled tolerance is answered as Arrived without moving. With target
    // 5.1234 and position 5.1233 the distance is 0.0001; with no position known it is 0.
    if (job.settledTolerance) {
        Result r;
        r.outcome = Outcome::Arrived;
        r.target = job.target;
        r.position = status().position;
        r.distance = r.position ? job.target - *r.position : 0;
        r.tolerance = *job.settledTolerance;
        return r;
    }
    ClosedLoopParts loop = closedLoopParts(parts);
    MotionModel model = motionModel();
    Result r = moveToTarget(loop, job.target, positionerSettings(), model);
    // The model is stored whatever the outcome, so refinements made during a move that gave up or
    // stalled are kept.
    setMotionModel(model);
    if (!r.position)
        r.position = status().position;
    return r;
}

void Focuser::noteRunReading(double reading)
{
    const std::lock_guard lock(mutex_);
    status_.runReading = reading;
}

void Focuser::takeReading(CoreParts &parts)
{
    // The text is read first, then the sampler makes its own readings. Only a valid sample updates
    // the position, but readingCount grows every time.
    const std::optional<std::string> text = parts.adapter->micText();
    const std::optional<double> position = parts.sampler->sample();
    std::function<void()> reported;
    {
        const std::lock_guard lock(mutex_);
        status_.rawText = text;
        if (position)
            notePosition(*position);
        ++status_.readingCount;
        reported = callbacks_.reading;
    }
    // The callback is copied under the lock and called outside it, so it may call members that
    // lock mutex_.
    if (reported)
        reported();
}

void Focuser::publish(const Result &result)
{
    std::function<void(const Result &)> finished;
    {
        const std::lock_guard lock(mutex_);
        status_.busy = false;
        status_.operation = Operation::None;
        status_.target.reset();
        // A result with no position leaves the last known position in place.
        if (result.position)
            status_.position = result.position;
        noteSettled(result);
        status_.last = result;
        ++status_.finishedCount;
        finished = callbacks_.finished;
    }
    // Waiters on changed_ are woken only after status_ holds the result and finishedCount has
    // grown.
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
        // A report without a position leaves the status position as it was.
        if (report.position)
            status_.position = report.position;
        reporter = callbacks_.progress;
    }
    if (reporter)
        reporter(report);
}

} // namespace focuser
