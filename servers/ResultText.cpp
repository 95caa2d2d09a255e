/*
 * Turns a Result from the focuser core into the text a client is shown, and decides whether it
 * counts as a success: Done and Arrived succeed, and every other outcome fails.
 */
#include "servers/ResultText.h"

#include "servers/StepScale.h"

#include <cmath>

namespace servers {

namespace {
std::string withReason(const char *what, const std::string &why)
{
    return why.empty() ? std::string(what) : std::string(what) + ": " + why;
}

std::string steps(double distance)
{
    // The distance is in micrometer units, so it is made positive, scaled by 10000 steps to the
    // unit and rounded half away from zero: -0.00034 becomes 3.4, then "3".
    return std::to_string(std::lround(std::fabs(distance) * StepScale::kStepsPerUnit));
}
} // namespace

bool succeeded(const focuser::Result &result)
{
    return result.outcome == focuser::Outcome::Done || result.outcome == focuser::Outcome::Arrived;
}

std::string describeResult(const focuser::Result &result)
{
    using focuser::Outcome;
    switch (result.outcome) {
    case Outcome::Done:
        return "Done";
    case Outcome::Arrived:
        // A noisy micrometer widens the tolerance; the result says so.
        return withReason(("Arrived " + steps(result.distance) + " steps from the target").c_str(), result.message);
    case Outcome::Stalled:
        return withReason("Stalled, motor switched off", result.message);
    case Outcome::Cancelled:
        return withReason("Cancelled", result.message);
    case Outcome::GaveUp:
        // Unlike the other failures, GaveUp reports the pulse count and leaves out any message.
        return "Gave up " + steps(result.distance) + " steps from the target after " + std::to_string(result.passes)
               + " pulses";
    case Outcome::Refused:
        return withReason("Refused", result.message);
    case Outcome::Failed:
        return withReason("Failed", result.message);
    case Outcome::None:
        break;
    }
    // None, or any value outside the enumerators, ends here.
    return "No result";
}

} // namespace servers
