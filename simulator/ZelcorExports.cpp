// The library's exported functions: the adapter's thirteen, which the program
// calls, and the ZelcorSim_* hooks. Each adapter call is traced (when a call
// log is set) before it acts, then answers 1 or 0.
#include "ZelcorSim.h"

#include "Simulator.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <thread>

#include "adapter/ZelcorApi.h"

#include <type_traits>

using zelcorsim::Direction;
using zelcorsim::LedColour;
using zelcorsim::Simulator;

namespace {

// The process crashes while the motor runs, as a faulty library or program
// would make it (ZELCOR_SIM_CRASH_SIGNAL).
void crashLater(Simulator &simulator)
{
    double afterMs = 0;
    if (const int signal = simulator.takeCrashSignal(afterMs)) {
        std::thread([signal, afterMs] {
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(afterMs * 1000)));
            std::raise(signal);
        }).detach();
    }
}

// A stack overflow, as a runaway recursion in a library would make it
// (ZELCOR_SIM_OVERFLOW_IN): the limit is never reached.
volatile int overflowLimit = INT_MAX;

[[gnu::noinline]] int overflowStack(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < overflowLimit)
        return overflowStack(depth + 1) + frame[0];
    return frame[0];
}

template <typename Action> std::int16_t adapterCall(const char *name, std::optional<int> argument, Action action)
{
    Simulator &simulator = Simulator::instance();
    if (simulator.takeOverflowInside(name))
        overflowStack(0);
    simulator.logCall(name, argument);
    return action(simulator) ? 1 : 0;
}

} // namespace

#define ZELCOR_ADAPTER_FUNCTION extern "C" ZELCORSIM_EXPORT std::int16_t ZELCOR_CALL

ZELCOR_ADAPTER_FUNCTION Zelcor_Open()
{
    return adapterCall("Zelcor_Open", {}, [](Simulator &s) { return s.open(); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_Reset()
{
    return adapterCall("Zelcor_Reset", {}, [](Simulator &s) { return s.reset(); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_Close()
{
    return adapterCall("Zelcor_Close", {}, [](Simulator &s) { return s.close(); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_FocuserForward()
{
    const std::int16_t result =
        adapterCall("Zelcor_FocuserForward", {}, [](Simulator &s) { return s.run(Direction::Forward); });
    crashLater(Simulator::instance());
    return result;
}

ZELCOR_ADAPTER_FUNCTION Zelcor_FocuserReverse()
{
    const std::int16_t result =
        adapterCall("Zelcor_FocuserReverse", {}, [](Simulator &s) { return s.run(Direction::Reverse); });
    crashLater(Simulator::instance());
    return result;
}

ZELCOR_ADAPTER_FUNCTION Zelcor_FocuserOff()
{
    return adapterCall("Zelcor_FocuserOff", {}, [](Simulator &s) { return s.off(); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_LEDOn()
{
    return adapterCall("Zelcor_LEDOn", {}, [](Simulator &s) { return s.setLedOn(true); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_LEDOff()
{
    return adapterCall("Zelcor_LEDOff", {}, [](Simulator &s) { return s.setLedOn(false); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_LEDGreen()
{
    return adapterCall("Zelcor_LEDGreen", {}, [](Simulator &s) { return s.setLedColour(LedColour::Green); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_LEDRed()
{
    return adapterCall("Zelcor_LEDRed", {}, [](Simulator &s) { return s.setLedColour(LedColour::Red); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_FocuserSpeed(std::int16_t speed)
{
    return adapterCall("Zelcor_FocuserSpeed", speed, [=](Simulator &s) { return s.setSpeed(speed); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_PWMFreq(std::int16_t code)
{
    return adapterCall("Zelcor_PWMFreq", code, [=](Simulator &s) { return s.setPwmCode(code); });
}

ZELCOR_ADAPTER_FUNCTION Zelcor_MicPosition(std::uint8_t *buffer)
{
    return adapterCall("Zelcor_MicPosition", {}, [=](Simulator &s) {
        // A slow adapter holds the caller, not the simulator: its state
        // goes on for every other call.
        if (const double blockMs = s.micBlockMs(); blockMs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(blockMs * 1000)));
        return s.readMicrometer(buffer);
    });
}

// The exports must have exactly the signatures the program's loader expects.
#define ZELCOR_EXPECT_VOID(name) static_assert(std::is_same_v<decltype(&name), ZelcorVoidFn>, #name);
#define ZELCOR_EXPECT_VALUE(name) static_assert(std::is_same_v<decltype(&name), ZelcorValueFn>, #name);
#define ZELCOR_EXPECT_BUFFER(name) static_assert(std::is_same_v<decltype(&name), ZelcorBufferFn>, #name);
ZELCOR_VOID_FUNCTIONS(ZELCOR_EXPECT_VOID)
ZELCOR_VALUE_FUNCTIONS(ZELCOR_EXPECT_VALUE)
ZELCOR_BUFFER_FUNCTIONS(ZELCOR_EXPECT_BUFFER)
