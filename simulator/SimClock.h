// The simulator's time scale: milliseconds on the steady clock since the
// library was loaded, the same scale as the motor log and the call log.
#pragma once

namespace zelcorsim {

double msSinceLoad();

} // namespace zelcorsim
