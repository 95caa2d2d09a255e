/*
 * Converts between absolute positions and what the offset display shows, subtracting at double
 * precision so that an overflow comes back as a signed infinity that callers can test with
 * isfinite.
 */
#include "window/readout/OffsetDisplay.h"

#include "window/form/CheckValue.h"
#include "window/form/Controls.h"

#include <cmath>
#include <limits>

bool offsetDisplayOn(const Controls &ui)
{
    return checkValue(ui.chkOffset) != 0;
}

float roundToSingle(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // For example, 3.5e38 lies beyond the largest float (about 3.4e38) and becomes +infinity.
    if (std::fabs(value) > largest)
        return value > 0 ? infinity : -infinity;
    return static_cast<float>(value);
}

float shownPosition(float position, float offset, bool relativeToOffset)
{
    if (!relativeToOffset)
        return position;
    return roundToSingle(double(position) - double(offset));
}
