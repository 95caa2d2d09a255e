// The parts of the focuser core that live while the adapter is open.
#pragma once

#include <memory>

namespace focuser {

class GuardedAdapter;
class PositionSampler;
class PulseTimer;
class Watchdog;

// The adapter and the threads around it. Callers on other threads hold a
// share while they use it, so close() cannot pull it from under them.
struct OpenParts {
    std::unique_ptr<GuardedAdapter> adapter;
    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<PulseTimer> timer;
    std::unique_ptr<PositionSampler> sampler;

    explicit OpenParts(std::unique_ptr<GuardedAdapter> opened);
    ~OpenParts();
};

} // namespace focuser
