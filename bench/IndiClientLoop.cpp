// The imaging programs' loop over INDI: set ABS_FOCUS_POSITION to a target,
// wait until the property leaves Busy, repeat until FOCUS_ABSOLUTE_POSITION
// equals the target. The driver runs as an INDI server runs it, a child
// process spoken to over its standard input and output.
#include "Benchmarks.h"
#include "BuiltPrograms.h"
#include "ClientLoopTable.h"

#include "DriverProcess.h"
#include "PropertyNames.h"

#include <cmath>

namespace bench {

namespace {
using namespace indinames;

// A position as the driver shows it, when it shows a number.
std::optional<int> stepsIn(const std::optional<IndiMessage> &update)
{
    const double steps = update ? update->number(kAbsoluteValue) : std::nan("");
    return std::isfinite(steps) ? std::optional<int>(int(std::lround(steps))) : std::nullopt;
}

class IndiLoopClient : public LoopClient {
public:
    explicit IndiLoopClient(const SimulatorLibrary::Parameters &parameters) : driver_(environment(parameters)) {}

    // Started on a simulated focuser of these parameters, connected and
    // calibrated by a first move; nothing when any of it failed.
    static std::unique_ptr<LoopClient> start(const SimulatorLibrary::Parameters &parameters)
    {
        useBuiltIndiDriver();
        auto client = std::make_unique<IndiLoopClient>(parameters);
        DriverProcess &driver = client->driver_;
        const std::optional<int> from =
            driver.start() && driver.connectSimulated() ? stepsIn(driver.latest(kAbsolute)) : std::nullopt;
        const auto first = from ? driver.moveTo(*from + 100, 30000) : std::nullopt;
        if (!first || first->state() != QLatin1String("Ok"))
            return nullptr;
        return client;
    }

    std::optional<int> position() override { return stepsIn(driver_.latest(kAbsolute)); }

    // The end is the first update out of Busy, as a client that waits on the
    // property's state sees it; a refusal (Alert) ends the loop.
    std::optional<int> move(int target, int timeoutMs) override
    {
        const auto end = driver_.moveTo(target, timeoutMs, DriverProcess::MoveEnd::FirstUpdate);
        if (!end || end->state() == QLatin1String("Alert"))
            return std::nullopt;
        return stepsIn(end);
    }

private:
    static DriverProcess::Environment environment(const SimulatorLibrary::Parameters &parameters)
    {
        DriverProcess::Environment extra;
        for (const auto &[name, value] : parameters)
            extra.append({QString::fromLatin1(name), QString::fromLatin1(value)});
        return extra;
    }

    DriverProcess driver_;
};
} // namespace

void indiClientLoop(QTextStream &out, int targets, SimulatorLibrary &sim)
{
    const LoopTable table{QStringLiteral("INDI client loop: set ABS_FOCUS_POSITION, wait until it leaves Busy, repeat "
                                         "until FOCUS_ABSOLUTE_POSITION equals the target"),
                          QStringLiteral("set of ABS_FOCUS_POSITION"), QStringLiteral("FOCUS_ABSOLUTE_POSITION"),
                          QStringLiteral("waits for the property's first update out of Busy"), IndiLoopClient::start};
    clientLoopTable(out, table, targets, sim);
}

} // namespace bench
