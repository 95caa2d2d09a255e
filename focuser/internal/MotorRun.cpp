/*
 * Runs one planned pulse and gathers what it showed. run starts the pulse on the timer and watches
 * it with micrometer readings when the plan can retime it or promises travel. It then waits for
 * the pulse's end, lets the focuser settle and samples the rest position. observe turns that
 * outcome into a RunObservation for refining the motion model. cancelled_ is checked before the
 * start, while watching and after the wait.
 */
#include "focuser/internal/MotorRun.h"

#include "focuser/internal/MicReading.h"

#include <thread>

namespace focuser {
namespace {
std::chrono::microseconds microseconds(double ms)
{
    return std::chrono::microseconds(static_cast<long long>(ms * 1000));
}
} // namespace

MotorRun::Outcome MotorRun::run(const Plan &plan)
{
    // The track starts at the plan's start position and uses the noise the sampler has learned so
    // far.
    Outcome outcome{
        false,       false, false, {}, RunTrack(plan.startPosition, plan.pulse.direction, sampler_.noiseDigits()),
        std::nullopt};
    if (cancelled_) {
        outcome.cancelled = true;
        return outcome;
    }
    const std::optional<Clock::time_point> on = timer_.start(plan.pulse);
    // The timer did not start the pulse: started stays false, and cancelled tells whether a cancel
    // had been set by then.
    if (!on) {
        outcome.cancelled = cancelled_.load();
        return outcome;
    }
    outcome.started = true;
    // Nothing to watch: the timing thread ends the pulse and stop() cuts it,
    // so the micrometer is left alone.
    if (plan.retime || plan.promisedTravel)
        watch(plan, *on, outcome);
    outcome.pulse = timer_.wait();
    outcome.cancelled = cancelled_.load();
    // The settle wait lets the coast end before the rest sample, so the rest position includes it.
    std::this_thread::sleep_for(microseconds(plan.settleMs));
    outcome.rest = sampler_.sample();
    return outcome;
}

void MotorRun::watch(const Plan &plan, Clock::time_point on, Outcome &outcome)
{
    RunTrack &track = outcome.track;
    // Each pass takes one reading, may retime or cut the pulse, then sleeps kPollMs, until the
    // timer reports the pulse over.
    while (!timer_.idle()) {
        if (cancelled_) {
            timer_.cut();
            return;
        }
        const std::optional<double> reading = sampler_.readOnce();
        const double nowMs = msBetween(on, Clock::now());
        if (reading) {
            track.add(nowMs, *reading);
            if (onReading)
                onReading(*reading);
            if (plan.retime) {
                if (const std::optional<double> end = plan.retime(track))
                    timer_.retime(*end);
            }
        }
        if (stalled(plan, track, nowMs)) {
            timer_.cut();
            outcome.stalled = true;
            return;
        }
        std::this_thread::sleep_for(microseconds(kPollMs));
    }
}

bool MotorRun::stalled(const Plan &plan, const RunTrack &track, double nowMs) const
{
    // A stall needs a plan that promises travel, an advance already seen, and the last
    // kStillReadings readings without one.
    if (!plan.promisedTravel || !track.lastAdvanceMs() || !track.stillFor(kStillReadings))
        return false;
    const double since = *track.lastAdvanceMs();
    if (nowMs - since < kStallMs)
        return false;
    int readingsSince = 0;
    for (const TrackPoint &p : track.points())
        readingsSince += p.ms > since ? 1 : 0;
    if (readingsSince < kStallReadings)
        return false;
    // Stalled only when the plan promised at least kStallDigits of travel since the last advance,
    // which the track did not show.
    return plan.promisedTravel(track, nowMs) - plan.promisedTravel(track, since) >= kStallDigits * kMicDigit;
}

RunObservation observe(const MotorRun::Outcome &outcome, const PulseRequest &request, std::optional<bool> reversal,
                       double modelRate)
{
    RunObservation observed;
    observed.direction = request.direction;
    observed.speed = request.speed;
    observed.reversal = reversal;
    const double untilMs = outcome.pulse.lengthMs();
    const std::optional<RunTrack::Fit> fit = outcome.track.fit(untilMs, modelRate);
    // With fewer than three fitted points only direction, speed and reversal are reported.
    if (!fit || fit->points < 3)
        return observed;
    observed.onsetMs = fit->onsetMs;
    if (fit->rateFitted)
        observed.ratePerMs = fit->ratePerMs;
    if (outcome.rest && fit->ratePerMs > 0) {
        // Coast is the rest travel beyond the fit's travel at the off, in ms at the fitted rate:
        // rate 0.01, pulse 10 ms and onset 2 ms give 0.08 at the off; a rest travel of 0.1 gives 2
        // ms.
        const double atOff = fit->ratePerMs * (untilMs - fit->onsetMs);
        observed.coastMs = (outcome.track.travelOf(*outcome.rest) - atOff) / fit->ratePerMs;
    }
    return observed;
}

} // namespace focuser
