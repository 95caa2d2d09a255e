// Small arithmetic on a direction of travel, for the core's planning.
#pragma once

#include "focuser/FocuserTypes.h"

namespace focuser {

inline Direction opposite(Direction d)
{
    return d == Direction::Forward ? Direction::Reverse : Direction::Forward;
}

// +1 when a run in `d` makes the reading go up, -1 when it makes it go down.
inline double signOf(Direction d)
{
    return d == Direction::Forward ? 1.0 : -1.0;
}

} // namespace focuser
