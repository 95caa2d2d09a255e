// The focuser core's parts around one adapter, assembled the same way for
// every front end on the core: the lock that keeps other programs off the
// adapter, the adapter shared between the threads, the watchdog, the timing
// thread and the position sampler. An off command the adapter refuses is
// sent again by the watchdog until it answers, and an operation after which
// the motor could not be switched off ends in the one failure that says so.
#pragma once

#include "focuser/AdapterLock.h"
#include "focuser/FocuserTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ZelcorBinding;

namespace focuser {

class GuardedAdapter;
class PositionSampler;
class PulseTimer;
class Watchdog;
struct ClosedLoopParts;

// Callers on other threads hold a share while they use the parts, so that a
// close cannot pull them from under them.
struct CoreParts {
    AdapterLock lock; // taken by the front end before it opens the adapter
    std::unique_ptr<GuardedAdapter> adapter;
    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<PulseTimer> timer;
    std::unique_ptr<PositionSampler> sampler;

    // On a binding of the parts' own, which their end closes (motor off, LED
    // red) should it still be open.
    explicit CoreParts(std::unique_ptr<ZelcorBinding> binding);
    // On the caller's binding, which must outlive the parts; closing it is
    // the caller's.
    explicit CoreParts(ZelcorBinding &binding);
    ~CoreParts();
    CoreParts(const CoreParts &) = delete;
    CoreParts &operator=(const CoreParts &) = delete;

    // The parts a closed-loop operation runs on, with the operation thread's
    // stop flag, its last direction and its reports.
    ClosedLoopParts closedLoop(const std::atomic<bool> &cancelled, std::optional<Direction> &lastDirection,
                               std::function<void(double reading)> runReading,
                               std::function<void(const Progress &)> progress);

    // Runs one operation on the calling thread, the operation thread: its
    // result, unless the adapter refused the off command and the motor may
    // still run; that ends it as failed, whatever it achieved.
    Result runOperation(const std::function<Result()> &operation) const;

private:
    bool ownsBinding_;
    // The watchdog, timer and sampler on the adapter, and the retried off.
    void assemble();
};

} // namespace focuser
