/*
 * Produces the micrometer's text readings for the simulated adapter. The position is rounded to
 * ten-thousandths, optionally offset by uniform integer noise, and written with four decimals. A
 * reading may instead be "XXXXXXX", either forced for a queued count or drawn with the dropout
 * probability.
 */
#include "MicReadout.h"

#include "adapter/ZelcorApi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zelcorsim {

std::string readingText(long long tenThousandths)
{
    // Sign, whole part and zero-padded fraction are built separately, so -5 gives "-0.0005". The
    // sign survives where the whole part is zero.
    const long long magnitude = std::llabs(tenThousandths);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    return (tenThousandths < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

void MicReadout::configure(const Parameters &parameters)
{
    noise_ = parameters.noise;
    dropout_ = parameters.dropout;
    random_.seed(parameters.seed ? *parameters.seed : std::random_device{}());
    dropNext_ = 0;
}

std::string MicReadout::nextText(double position)
{
    if (dropNext_ > 0) {
        --dropNext_;
        return "XXXXXXX";
    }
    if (dropout_ > 0.0 && std::bernoulli_distribution(dropout_)(random_))
        return "XXXXXXX";
    long long count = std::llround(position * 10000.0);
    if (noise_ > 0)
        count += std::uniform_int_distribution<int>(-noise_, noise_)(random_);
    return readingText(count);
}

void MicReadout::write(double position, std::uint8_t *buffer)
{
    const std::string text = nextText(position);
    // The text is cut to the buffer's size and is NUL-terminated only when it is shorter.
    const std::size_t length = std::min<std::size_t>(text.size(), kMicBufferSize);
    std::memcpy(buffer, text.data(), length);
    if (length < kMicBufferSize)
        buffer[length] = 0;
}

} // namespace zelcorsim
