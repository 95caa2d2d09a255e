/*
 * Runs the two closed-loop operations on the parts an operation thread hands over. Calibration
 * builds a MotorRun on the shared timer and sampler, measures at the fast speed and then the fine
 * one, and writes into `model` only when every speed was measured. A move first calibrates when
 * the model lacks the settings' speeds, then gives the run, sampler and model to a Positioner.
 * Progress reaches the parts' callback after each calibration run or move pass, when a callback is
 * set.
 */
#include "focuser/internal/ClosedLoop.h"

#include "focuser/internal/Calibrator.h"
#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/MotorRun.h"
#include "focuser/internal/Positioner.h"

namespace focuser {
namespace {
std::vector<int> calibrationSpeeds(const PositionerSettings &settings)
{
    // Equal speeds are measured once: fast 5 and fine 5 give {5}, not two identical passes.
    if (settings.fineSpeed == settings.fastSpeed)
        return {settings.fastSpeed};
    return {settings.fastSpeed, settings.fineSpeed};
}

MotorRun motorRun(ClosedLoopParts &parts)
{
    MotorRun run(parts.timer, parts.sampler, parts.cancelled);
    run.onReading = parts.runReading;
    return run;
}

void report(const ClosedLoopParts &parts, const Progress &progress)
{
    if (parts.progress)
        parts.progress(progress);
}
} // namespace

Result calibrateModel(ClosedLoopParts &parts, const PositionerSettings &settings, MotionModel &model)
{
    MotorRun run = motorRun(parts);
    Calibrator calibrator(run, parts.sampler, parts.cancelled, {settings.minPosition, settings.maxPosition});
    calibrator.onRun = [&parts](int n, std::optional<double> position) {
        report(parts, {Operation::Calibration, n, position, std::nullopt});
    };
    std::string why;
    const std::optional<MotionModel> measured =
        calibrator.calibrate(calibrationSpeeds(settings), parts.lastDirection, why);
    Result r;
    r.operation = Operation::Calibration;
    if (!measured) {
        // The stop flag, read after calibrate returned, tells a stop from a failure.
        r.outcome = parts.cancelled ? Outcome::Cancelled : Outcome::Failed;
        r.message = why;
        return r;
    }
    model = *measured;
    r.outcome = Outcome::Done;
    return r;
}

Result moveToTarget(ClosedLoopParts &parts, double target, const PositionerSettings &settings, MotionModel &model)
{
    if (!hasSpeeds(model, settings)) {
        Result calibration = calibrateModel(parts, settings, model);
        if (calibration.outcome != Outcome::Done) {
            // A calibration that fails before a move reports as that move, with its target and the
            // reason prefixed.
            calibration.operation = Operation::MoveTo;
            calibration.target = target;
            calibration.message = "calibration before the move: " + calibration.message;
            return calibration;
        }
    }
    MotorRun run = motorRun(parts);
    Positioner positioner(run, parts.sampler, parts.cancelled);
    positioner.onPass = [&parts, target](int pass, std::optional<double> position) {
        report(parts, {Operation::MoveTo, pass, position, target});
    };
    return positioner.moveTo(target, settings, model, parts.lastDirection);
}

} // namespace focuser
