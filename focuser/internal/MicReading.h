// The micrometer's text and a trustworthy position from several readings.
#pragma once

#include "focuser/FocuserTypes.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace focuser {

class GuardedAdapter;

// "5.1234" or "-0.0500": an optional minus, one to three digits, a point and
// exactly four decimals, whatever the locale. Anything else ("XXXXXXX", a
// comma, a missing or extra decimal, stray characters) is no reading.
std::optional<double> parseReading(std::string_view text);

// A sample of the position at rest: readings are taken until enough valid
// ones are in; those that agree with their median are averaged, so one
// noisy or garbled reading cannot mislead. Nothing when too few agree.
//
// The sampler learns how much the readings at rest scatter (their standard
// deviation, pooled over the last samples) and adapts to it: a quiet
// micrometer gets kWanted readings and an agreement window of one and a half
// digits, a noisy one more readings (so that their mean still resolves
// kResolveDigits) and a window of three standard deviations. The first
// sample, with nothing learned yet, takes kFirstWanted readings to learn
// from. Scatter beyond kMostNoiseDigits is not learned: readings that
// scatter so much are no position.
class PositionSampler {
public:
    static constexpr int kWanted = 5;
    static constexpr int kFirstWanted = 16;
    static constexpr int kMostWanted = 32;
    static constexpr int kAgreeing = 3;
    static constexpr double kAgreementDigits = 1.5;
    static constexpr double kResolveDigits = 0.5;
    static constexpr double kMostNoiseDigits = 4.0;
    // Samples whose scatter the learned noise pools.
    static constexpr std::size_t kLearnedSamples = 8;

    explicit PositionSampler(GuardedAdapter &adapter) : adapter_(adapter) {}

    std::optional<double> sample();
    // One reading, validated; nothing when garbled or failed.
    std::optional<double> readOnce();

    // The learned scatter of one reading at rest, in digits (0 until seen).
    double noiseDigits() const;
    // Readings within this many digits of their median agree.
    double agreementDigits() const;
    // Valid readings a sample wants now.
    int wanted() const;
    // The standard error of a sample's position, in digits.
    double sampleErrorDigits() const;

private:
    struct Scatter {
        double squares = 0; // sum of squared deviations from the mean, digits
        int freedom = 0;    // readings less one
    };
    void learn(const std::vector<double> &readings, double middle);
    std::optional<double> combine(const std::vector<double> &readings) const;

    GuardedAdapter &adapter_;
    mutable std::mutex mutex_; // the learned scatter; readPosition() samples from any thread
    std::deque<Scatter> learned_;
    double noiseDigits_ = 0;
};

} // namespace focuser
