/*
 * Builds the simulator's Parameters from the ZELCOR_SIM_* environment variables. Each variable is
 * parsed onto a field that already holds its default, and the field is left alone when the
 * variable is unset or malformed. The result is then forced into usable ranges. The default
 * state-file location is derived from the per-user state and home variables. Everything is read at
 * call time, so a later call to parametersFromEnvironment picks up changed variables.
 */
#include "SimParameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <type_traits>

namespace zelcorsim {
namespace {

// An unset variable yields an empty view, so callers treat unset and set-to-empty alike.
std::string_view environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// std::from_chars rather than strtod: the host program may have set a locale
// whose decimal separator is not '.'.
template <typename Number> bool readNumber(const char *name, Number &target)
{
    const std::string_view text = environment(name);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, parse errors (out-of-range values included) and trailing characters, so
    // "0.5x" leaves the target unchanged rather than reading 0.5.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars accepts "inf" and "nan" for floating types, so they are refused here
        // explicitly.
        if (!std::isfinite(value))
            return false;
    }
    // target is written only on full success, so a failed read keeps the field's default.
    target = value;
    return true;
}

void readFlag(const char *name, bool &target)
{
    const std::string_view text = environment(name);
    // Any non-empty value other than exactly "0" sets the flag, so "false" or "no" still count as
    // true.
    target = !text.empty() && text != "0";
}

void readText(const char *name, std::string &target)
{
    // Unset and empty both give an empty string.
    target = std::string(environment(name));
}

// Repairs parsed values so the motion and readout code can rely on ordered end stops, non-negative
// times and rates, and probabilities within 0..1.
void keepWithinReason(Parameters &p)
{
    // Swapped end stops are reordered rather than rejected: MIN 10 with MAX 2 becomes [2, 10].
    if (p.maxPosition < p.minPosition)
        std::swap(p.minPosition, p.maxPosition);
    // Runs after the swap so the start lies inside the final range; START 20 with stops [0, 12.7]
    // becomes 12.7.
    p.startPosition = std::clamp(p.startPosition, p.minPosition, p.maxPosition);
    p.ratePerMs = std::max(p.ratePerMs, 0.0);
    p.deadMs = std::max(p.deadMs, 0.0);
    p.slackMs = std::max(p.slackMs, 0.0);
    p.coastMs = std::max(p.coastMs, 0.0);
    p.reverseRateFactor = std::max(p.reverseRateFactor, 0.0);
    // Jitter is a +- span, so a negative value is taken as its magnitude.
    p.deadJitterMs = std::fabs(p.deadJitterMs);
    // Capped at 0.9 so the factor 1 + drift * sin(...) stays at 0.1 or above and the drift alone
    // never stops or reverses the rate.
    p.rateDrift = std::clamp(p.rateDrift, 0.0, 0.9);
    // A zero or negative period is unusable as the drift's period, so the struct's default is
    // restored.
    if (p.driftPeriodS <= 0.0)
        p.driftPeriodS = Parameters{}.driftPeriodS;
    // Noise is also a +- span in last-place units, so its sign is dropped.
    p.noise = std::abs(p.noise);
    p.dropout = std::clamp(p.dropout, 0.0, 1.0);
    p.offRefusals = std::max(p.offRefusals, 0);
    // Both fault delays are limited to 0..60000 ms.
    p.micBlockMs = std::clamp(p.micBlockMs, 0.0, 60000.0);
    p.crashAfterMs = std::clamp(p.crashAfterMs, 0.0, 60000.0);
}

} // namespace

// Tries $XDG_STATE_HOME, then $HOME, then $USERPROFILE. With none of them set the result is empty,
// and saveState then refuses to write.
std::string defaultStatePath()
{
    const std::filesystem::path leaf = std::filesystem::path("nelvaris") / "simulated-focuser.state";
    const std::string_view stateHome = environment("XDG_STATE_HOME");
    if (!stateHome.empty())
        return (std::filesystem::path(stateHome) / leaf).string();
    std::string_view home = environment("HOME");
    if (home.empty())
        home = environment("USERPROFILE");
    if (home.empty())
        return {};
    return (std::filesystem::path(home) / ".local" / "state" / leaf).string();
}

Parameters parametersFromEnvironment()
{
    // Starts from the struct's defaults; each read below overwrites its field only when the
    // variable parses.
    Parameters p;
    readNumber("ZELCOR_SIM_RATE", p.ratePerMs);
    readNumber("ZELCOR_SIM_MIN_SPEED", p.minSpeed);
    readNumber("ZELCOR_SIM_DEAD_MS", p.deadMs);
    readNumber("ZELCOR_SIM_SLACK_MS", p.slackMs);
    readNumber("ZELCOR_SIM_COAST_MS", p.coastMs);
    readNumber("ZELCOR_SIM_REVERSE_FACTOR", p.reverseRateFactor);
    readNumber("ZELCOR_SIM_DEAD_JITTER_MS", p.deadJitterMs);
    readNumber("ZELCOR_SIM_DRIFT", p.rateDrift);
    readNumber("ZELCOR_SIM_DRIFT_PERIOD_S", p.driftPeriodS);
    readNumber("ZELCOR_SIM_MIN_POS", p.minPosition);
    readNumber("ZELCOR_SIM_MAX_POS", p.maxPosition);
    readNumber("ZELCOR_SIM_START", p.startPosition);
    readNumber("ZELCOR_SIM_NOISE", p.noise);
    readNumber("ZELCOR_SIM_DROPOUT", p.dropout);
    // The seed goes through a local so an unparsable value leaves the optional empty, which means
    // no fixed seed.
    if (std::uint64_t seed = 0; readNumber("ZELCOR_SIM_SEED", seed))
        p.seed = seed;
    readText("ZELCOR_SIM_STATE", p.statePath);
    // An empty or unset ZELCOR_SIM_STATE means the default location.
    if (p.statePath.empty())
        p.statePath = defaultStatePath();
    readFlag("ZELCOR_SIM_ABSENT", p.absent);
    readText("ZELCOR_SIM_LOG", p.logPath);
    readNumber("ZELCOR_SIM_OFF_FAIL_AFTER", p.offAcceptedBeforeRefusal);
    readNumber("ZELCOR_SIM_OFF_FAILURES", p.offRefusals);
    readNumber("ZELCOR_SIM_MIC_BLOCK_MS", p.micBlockMs);
    readNumber("ZELCOR_SIM_CRASH_SIGNAL", p.crashSignal);
    readNumber("ZELCOR_SIM_CRASH_AFTER_MS", p.crashAfterMs);
    readText("ZELCOR_SIM_CRASH_IN", p.crashIn);
    readText("ZELCOR_SIM_OVERFLOW_IN", p.overflowIn);
    // Ranges are enforced only after all reads, so the end-stop swap and the start clamp see the
    // final values.
    keepWithinReason(p);
    return p;
}

} // namespace zelcorsim
