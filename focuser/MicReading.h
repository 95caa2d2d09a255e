// The micrometer's text and a trustworthy position from several readings.
#pragma once

#include <optional>
#include <string_view>

namespace focuser {

class GuardedAdapter;

// The last digit of the micrometer, in its units.
inline constexpr double kMicDigit = 0.0001;

// "5.1234" or "-0.0500": an optional minus, one to three digits, a point and
// exactly four decimals, whatever the locale. Anything else ("XXXXXXX", a
// comma, a missing or extra decimal, stray characters) is no reading.
std::optional<double> parseReading(std::string_view text);

// A sample of the position at rest: readings are taken until kWanted valid
// ones are in (at most kMostReadings calls); the readings within one and a
// half digits of their median are averaged, so one noisy or garbled reading
// cannot mislead and noise of a digit averages out. Nothing when fewer than
// kAgreeing valid readings agree.
class PositionSampler {
public:
    static constexpr int kWanted = 5;
    static constexpr int kMostReadings = 12;
    static constexpr int kAgreeing = 3;

    explicit PositionSampler(GuardedAdapter &adapter) : adapter_(adapter) {}

    std::optional<double> sample();
    // One reading, validated; nothing when garbled or failed.
    std::optional<double> readOnce();

private:
    GuardedAdapter &adapter_;
};

} // namespace focuser
