#include "focuser/internal/MicReading.h"

#include "focuser/internal/GuardedAdapter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <vector>

namespace focuser {
namespace {
constexpr int kDecimals = 4;
constexpr std::size_t kMostWholeDigits = 3;
// Readings this close to their median teach the noise even before any
// noise is known.
constexpr double kLearningDigits = 4.0;

bool allDigits(std::string_view text)
{
    return !text.empty()
           && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

std::optional<double> parseReading(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = text.substr(point + 1);
    if (!allDigits(whole) || whole.size() > kMostWholeDigits || !allDigits(decimals) || decimals.size() != kDecimals)
        return std::nullopt;
    // Whole counts of the last digit, so the value is as exact as a double
    // can hold it.
    long long count = 0;
    for (char c : whole)
        count = count * 10 + (c - '0');
    for (char c : decimals)
        count = count * 10 + (c - '0');
    const double value = static_cast<double>(count) / 10000.0;
    return negative ? -value : value;
}

std::optional<double> PositionSampler::readOnce()
{
    const std::optional<std::string> text = adapter_.micText();
    return text ? parseReading(*text) : std::nullopt;
}

double PositionSampler::noiseDigits() const
{
    const std::lock_guard lock(mutex_);
    return noiseDigits_;
}

double PositionSampler::agreementDigits() const
{
    return std::max(kAgreementDigits, 3 * noiseDigits());
}

int PositionSampler::wanted() const
{
    {
        // Enough readings to learn from before anything is known.
        const std::lock_guard lock(mutex_);
        if (learned_.empty())
            return kFirstWanted;
    }
    const double noise = noiseDigits();
    return std::clamp(static_cast<int>(std::ceil(noise * noise / (kResolveDigits * kResolveDigits))), kWanted,
                      kMostWanted);
}

double PositionSampler::sampleErrorDigits() const
{
    return noiseDigits() / std::sqrt(static_cast<double>(wanted()));
}

// The scatter of the readings near the median (a stray one far off would
// teach a noise the micrometer does not have), pooled with that of the
// samples before.
void PositionSampler::learn(const std::vector<double> &readings, double middle)
{
    const double window = std::max(kLearningDigits, 4 * noiseDigits()) * kMicDigit;
    std::vector<double> near;
    for (double v : readings) {
        if (std::fabs(v - middle) <= window)
            near.push_back(v);
    }
    if (near.size() < 2)
        return;
    const double mean = std::accumulate(near.begin(), near.end(), 0.0) / static_cast<double>(near.size());
    Scatter scatter{0, static_cast<int>(near.size()) - 1};
    for (double v : near)
        scatter.squares += (v - mean) * (v - mean) / (kMicDigit * kMicDigit);
    const std::lock_guard lock(mutex_);
    learned_.push_back(scatter);
    if (learned_.size() > kLearnedSamples)
        learned_.pop_front();
    Scatter pooled;
    for (const Scatter &s : learned_) {
        pooled.squares += s.squares;
        pooled.freedom += s.freedom;
    }
    noiseDigits_ = std::min(std::sqrt(pooled.squares / pooled.freedom), kMostNoiseDigits);
}

std::optional<double> PositionSampler::combine(const std::vector<double> &readings) const
{
    const int least = std::max(kAgreeing, static_cast<int>(readings.size()) / 2 + 1);
    if (static_cast<int>(readings.size()) < least)
        return std::nullopt;
    const double middle = median(readings);
    const double window = agreementDigits() * kMicDigit;
    double sum = 0;
    int agreeing = 0;
    for (double v : readings) {
        if (std::fabs(v - middle) <= window) {
            sum += v;
            ++agreeing;
        }
    }
    if (agreeing < least)
        return std::nullopt;
    return sum / agreeing;
}

std::optional<double> PositionSampler::sample()
{
    std::vector<double> valid;
    int calls = 0;
    // A second round when the first taught a wider scatter than the sampler
    // knew: its readings then want a wider window and more company.
    for (int round = 0; round < 2; ++round) {
        const int want = wanted();
        for (; calls < 2 * want + 2 && static_cast<int>(valid.size()) < want; ++calls) {
            if (const std::optional<double> reading = readOnce())
                valid.push_back(*reading);
        }
        if (valid.size() < 2)
            return std::nullopt;
        const double window = agreementDigits();
        learn(valid, median(valid));
        if (const std::optional<double> position = combine(valid))
            return position;
        if (agreementDigits() <= window && wanted() <= want)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace focuser
