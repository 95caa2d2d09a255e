#include "MicReadout.h"

#include "adapter/ZelcorApi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zelcorsim {

std::string readingText(long long tenThousandths)
{
    const long long magnitude = std::llabs(tenThousandths);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    return (tenThousandths < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

void MicReadout::configure(const Parameters &parameters)
{
    m_noise = parameters.noise;
    m_dropout = parameters.dropout;
    m_random.seed(parameters.seed ? *parameters.seed : std::random_device{}());
    m_dropNext = 0;
}

std::string MicReadout::nextText(double position)
{
    if (m_dropNext > 0) {
        --m_dropNext;
        return "XXXXXXX";
    }
    if (m_dropout > 0.0 && std::bernoulli_distribution(m_dropout)(m_random))
        return "XXXXXXX";
    long long count = std::llround(position * 10000.0);
    if (m_noise > 0)
        count += std::uniform_int_distribution<int>(-m_noise, m_noise)(m_random);
    return readingText(count);
}

void MicReadout::write(double position, std::uint8_t *buffer)
{
    const std::string text = nextText(position);
    const std::size_t length = std::min<std::size_t>(text.size(), kMicBufferSize);
    std::memcpy(buffer, text.data(), length);
    if (length < kMicBufferSize)
        buffer[length] = 0;
}

} // namespace zelcorsim
