// The ZelcorSim_* exports: thin forwards to the one simulator instance.
#include "ZelcorSim.h"

#include "SimClock.h"
#include "Simulator.h"

using zelcorsim::MotorRun;
using zelcorsim::Simulator;

extern "C" {

// Each export goes through Simulator::instance(), so every caller acts on one shared simulator's
// state.
void ZelcorSim_Configure(void)
{
    Simulator::instance().configure();
}

void ZelcorSim_SetPosition(double pos)
{
    Simulator::instance().place(pos);
}

double ZelcorSim_Position(void)
{
    return Simulator::instance().truePosition();
}

// The bool becomes 1 or 0 so that C callers get a plain int.
int ZelcorSim_MotorOn(void)
{
    return Simulator::instance().motorOn() ? 1 : 0;
}

int ZelcorSim_Speed(void)
{
    return Simulator::instance().speed();
}

int ZelcorSim_PWMCode(void)
{
    return Simulator::instance().pwmCode();
}

int ZelcorSim_LedState(void)
{
    return Simulator::instance().ledState();
}

double ZelcorSim_TrueRate(int speed)
{
    return Simulator::instance().trueRate(speed);
}

double ZelcorSim_TrueBacklash(int speed)
{
    return Simulator::instance().trueBacklash(speed);
}

// Any nonzero `forward` selects Direction::Forward, and zero selects Reverse.
double ZelcorSim_TrueRateIn(int speed, int forward)
{
    return Simulator::instance().trueRateIn(speed,
                                            forward ? zelcorsim::Direction::Forward : zelcorsim::Direction::Reverse);
}

double ZelcorSim_TrueDeadTime(int speed)
{
    return Simulator::instance().trueDeadTime(speed);
}

double ZelcorSim_TrueSlack(int speed)
{
    return Simulator::instance().trueSlack(speed);
}

double ZelcorSim_TrueCoastMs(void)
{
    return Simulator::instance().trueCoastMs();
}

// Reads the clock from zelcorsim::msSinceLoad rather than from the simulator instance.
double ZelcorSim_Now(void)
{
    return zelcorsim::msSinceLoad();
}

void ZelcorSim_DropReadings(int count)
{
    Simulator::instance().dropReadings(count);
}

int ZelcorSim_MotorLogSize(void)
{
    return static_cast<int>(Simulator::instance().motorLog().size());
}

// Returns 0 and writes nothing when index is negative or at or past the log size; otherwise it
// fills each output pointer that is not null and returns 1. `runs` is a vector of its own, so the
// entry read stays valid whatever happens to the simulator's log afterwards.
int ZelcorSim_MotorLogEntry(int index, double *onMs, double *offMs, int *forward, int *speed)
{
    const std::vector<MotorRun> runs = Simulator::instance().motorLog();
    if (index < 0 || index >= static_cast<int>(runs.size()))
        return 0;
    const MotorRun &run = runs[static_cast<std::size_t>(index)];
    if (onMs)
        *onMs = run.onMs;
    if (offMs)
        *offMs = run.offMs;
    if (forward)
        *forward = run.forward ? 1 : 0;
    if (speed)
        *speed = run.speed;
    return 1;
}

void ZelcorSim_ClearMotorLog(void)
{
    Simulator::instance().clearMotorLog();
}

} // extern "C"
