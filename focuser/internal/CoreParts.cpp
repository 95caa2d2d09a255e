#include "focuser/internal/CoreParts.h"

#include "focuser/internal/ClosedLoop.h"
#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/MicReading.h"
#include "focuser/internal/PulseTimer.h"
#include "focuser/internal/Watchdog.h"

namespace focuser {

CoreParts::CoreParts(std::unique_ptr<ZelcorBinding> binding)
    : adapter(std::make_unique<GuardedAdapter>(std::move(binding))), ownsBinding_(true)
{
    assemble();
}

CoreParts::CoreParts(ZelcorBinding &binding) : adapter(std::make_unique<GuardedAdapter>(binding)), ownsBinding_(false)
{
    assemble();
}

void CoreParts::assemble()
{
    watchdog = std::make_unique<Watchdog>(*adapter);
    timer = std::make_unique<PulseTimer>(*adapter, *watchdog);
    sampler = std::make_unique<PositionSampler>(*adapter);
    // An off the adapter refused is sent again until it answers.
    adapter->onOffRefused([dog = watchdog.get()] { dog->retryOff(); });
}

CoreParts::~CoreParts()
{
    // The timer first (it cuts a pulse under way, its off still retried),
    // then its watchdog, then the adapter: closed here if it is the parts'
    // own and no one has closed it yet.
    timer.reset();
    adapter->onOffRefused(nullptr);
    watchdog.reset();
    if (ownsBinding_)
        adapter->close();
}

ClosedLoopParts CoreParts::closedLoop(const std::atomic<bool> &cancelled, std::optional<Direction> &lastDirection,
                                      std::function<void(double reading)> runReading,
                                      std::function<void(const Progress &)> progress)
{
    return {*timer, *sampler, cancelled, lastDirection, std::move(runReading), std::move(progress)};
}

Result CoreParts::runOperation(const std::function<Result()> &operation) const
{
    Result result = operation();
    if (adapter->offRefused()) {
        result.outcome = Outcome::Failed;
        result.message = "the motor could not be switched off";
    }
    return result;
}

} // namespace focuser
