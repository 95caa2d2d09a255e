// The digital micrometer's display as the adapter hands it over: text with
// four decimals, now and then disturbed by noise or a garbled transfer.
#pragma once

#include "SimParameters.h"

#include <cstdint>
#include <random>
#include <string>

namespace zelcorsim {

// "5.1234", "-0.0500": a count of ten-thousandths as the display shows it,
// with '.' whatever the process locale.
std::string readingText(long long tenThousandths);

class MicReadout {
public:
    void configure(const Parameters &parameters);

    // Fills the adapter's 9-byte buffer with the reading of position,
    // NUL-terminated when the text is shorter than the buffer.
    void write(double position, std::uint8_t *buffer);
    // The next `count` readings come garbled ("XXXXXXX").
    void dropNext(int count) { dropNext_ = count; }

private:
    std::string nextText(double position);

    int noise_ = 0;
    double dropout_ = 0.0;
    int dropNext_ = 0;
    std::mt19937_64 random_;
};

} // namespace zelcorsim
