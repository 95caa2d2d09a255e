/*
 * Turns the micrometer's text into a number and merges repeated readings into one position at
 * rest. parseReading checks the text's shape strictly and builds the value from a whole count of
 * last digits. PositionSampler::readOnce passes each adapter text through it, and sample() gathers
 * valid readings, takes their median and averages only the readings close to it.
 */
#include "focuser/MicReading.h"

#include "focuser/GuardedAdapter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace focuser {
namespace {
constexpr int kDecimals = 4;
constexpr std::size_t kMostWholeDigits = 3;
constexpr double kAgreementDigits = 1.5;

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // With an even count the two middle values are averaged: {1.0000, 1.0001, 1.0002, 1.0003}
    // gives 1.00015.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

std::optional<double> parseReading(std::string_view text)
{
    // A leading minus is stripped here and applied at the end, so "-0.0500" is checked as "0.0500"
    // and then negated.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = text.substr(point + 1);
    // The whole part must have 1 to 3 digits, so "12.3456" passes and ".1234" or "1234.5678" fail.
    if (!allDigits(whole) || whole.size() > kMostWholeDigits || !allDigits(decimals) || decimals.size() != kDecimals)
        return std::nullopt;
    // Whole counts of the last digit, so the value is as exact as a double
    // can hold it.
    long long count = 0;
    // Whole and decimal digits run into one integer: "12.3456" gives the count 123456, and
    // dividing by 10000 gives 12.3456.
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

std::optional<double> PositionSampler::sample()
{
    std::vector<double> valid;
    // The loop stops at kWanted valid readings or after kMostReadings calls, whichever comes
    // first, so garbled texts cost extra calls but never more than twelve.
    for (int i = 0; i < kMostReadings && static_cast<int>(valid.size()) < kWanted; ++i) {
        if (const std::optional<double> reading = readOnce())
            valid.push_back(*reading);
    }
    // Fewer than kAgreeing valid readings give nothing before any median is taken.
    if (static_cast<int>(valid.size()) < kAgreeing)
        return std::nullopt;
    const double middle = median(valid);
    double sum = 0;
    int agreeing = 0;
    for (double v : valid) {
        // The window is 1.5 digits, that is 0.00015: around a median of 5.1234, readings of 5.1233
        // and 5.1235 count, and 5.1237 does not.
        if (std::fabs(v - middle) <= kAgreementDigits * kMicDigit) {
            sum += v;
            ++agreeing;
        }
    }
    if (agreeing < kAgreeing)
        return std::nullopt;
    return sum / agreeing;
}

} // namespace focuser
