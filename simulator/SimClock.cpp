/*
 * Gives the simulator's millisecond clock, measured on the steady clock from the library's static
 * initialisation.
 */
#include "SimClock.h"

#include <chrono>

namespace zelcorsim {
namespace {

const std::chrono::steady_clock::time_point loadTime = std::chrono::steady_clock::now();

} // namespace

double msSinceLoad()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadTime).count();
}

} // namespace zelcorsim
