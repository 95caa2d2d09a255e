// One run of the motor as the operation thread makes it: the pulse handed to
// the timing thread, the micrometer read while it runs (to move its end and
// to see a stall), then a pause for the run-down and a sample at rest.
#pragma once

#include "focuser/internal/MotionPlan.h"
#include "focuser/internal/PulseTimer.h"
#include "focuser/internal/RunTrack.h"

#include <atomic>
#include <functional>
#include <optional>

namespace focuser {

class GuardedAdapter;
class PositionSampler;

class MotorRun {
public:
    // Readings while the motor runs are taken this often.
    static constexpr double kPollMs = 1.0;
    // A stall: the travel has not advanced for this long while the model
    // says it should have advanced kStallDigits, over kStallReadings
    // readings at least.
    static constexpr double kStallMs = 30.0;
    static constexpr double kStallDigits = 10.0;
    static constexpr int kStallReadings = 5;
    // ... and the latest readings show no sign of travel either.
    static constexpr int kStillReadings = 3;

    struct Plan {
        PulseRequest pulse;
        double startPosition = 0;
        double settleMs = 0;
        // After every reading while the motor runs: a new end for the pulse
        // (ms after its on command), or nothing to keep it.
        std::function<std::optional<double>(const RunTrack &)> retime;
        // The least travel promised by a time after the on command (allowing
        // for the model's uncertainty); empty: no stall watch.
        std::function<double(const RunTrack &, double ms)> promisedTravel;
    };

    struct Outcome {
        bool started = false;
        bool stalled = false;
        bool cancelled = false;
        PulseRecord pulse;
        RunTrack track;
        std::optional<double> rest; // sample after the run-down
    };

    MotorRun(PulseTimer &timer, PositionSampler &sampler, const std::atomic<bool> &cancelled)
        : timer_(timer), sampler_(sampler), cancelled_(cancelled)
    {
    }

    // Each valid reading taken while the motor runs, for those who show the
    // position on the way.
    std::function<void(double reading)> onReading;

    Outcome run(const Plan &plan);

private:
    void watch(const Plan &plan, Clock::time_point on, Outcome &outcome);
    bool stalled(const Plan &plan, const RunTrack &track, double nowMs) const;

    PulseTimer &timer_;
    PositionSampler &sampler_;
    const std::atomic<bool> &cancelled_;
};

// What a finished run showed about the motion: onset, rate and coast, as far
// as its readings tell. modelRate stands in for the rate of a run too short
// to fit one.
RunObservation observe(const MotorRun::Outcome &outcome, const PulseRequest &request, std::optional<bool> reversal,
                       double modelRate);

} // namespace focuser
