#include "Simulator.h"

#include "SimClock.h"
#include "StateFile.h"

#include <utility>

namespace zelcorsim {

// Never destroyed: the program may still close the adapter from its own
// exit-time clean-up, after this library's static objects would be gone.
Simulator &Simulator::instance()
{
    static Simulator *const simulator = new Simulator;
    return *simulator;
}

Simulator::Simulator()
{
    configureLocked();
}

void Simulator::configure()
{
    const std::lock_guard lock(m_mutex);
    configureLocked();
}

void Simulator::configureLocked()
{
    m_parameters = parametersFromEnvironment();
    m_motion = FocuserMotion(m_parameters);
    restoreSavedPlace();
    m_readout.configure(m_parameters);
    m_callLog.reopen(m_parameters.logPath);
    m_speed = kFullSpeed;
    m_motion.setSpeed(m_speed, msSinceLoad());
    m_pwmCode = 1;
    m_ledOn = false;
    m_ledColour = LedColour::Green;
    m_motorRuns.clear();
    m_offsAccepted = 0;
    m_offsRefused = 0;
}

void Simulator::restoreSavedPlace()
{
    const std::optional<SavedState> saved = loadState(m_parameters.statePath);
    const double now = msSinceLoad();
    m_motion.place(saved ? saved->position : m_parameters.startPosition, now);
    m_motion.setLastDirection(saved ? saved->lastDirection : Direction::None);
}

void Simulator::saveRestingPlace()
{
    saveState(m_parameters.statePath, {m_motion.restingPosition(), m_motion.lastDirection()});
}

void Simulator::stopMotor(double nowMs)
{
    if (m_motion.running() && !m_motorRuns.empty())
        m_motorRuns.back().offMs = nowMs;
    m_motion.stop(nowMs);
}

void Simulator::logCall(const char *name, std::optional<int> argument)
{
    m_callLog.record(msSinceLoad(), name, argument);
}

bool Simulator::open()
{
    const std::lock_guard lock(m_mutex);
    if (m_parameters.absent)
        return false;
    if (!m_open && !m_parameters.statePath.empty())
        restoreSavedPlace();
    m_open = true;
    return true;
}

bool Simulator::reset()
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return false;
    stopMotor(msSinceLoad());
    saveRestingPlace();
    return true;
}

bool Simulator::close()
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return true;
    stopMotor(msSinceLoad());
    saveRestingPlace();
    m_open = false;
    return true;
}

bool Simulator::run(Direction direction)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return false;
    const double now = msSinceLoad();
    // While the motor runs, its last direction is the one it is running in.
    if (m_motion.running() && m_motion.lastDirection() == direction)
        return true;
    stopMotor(now);
    m_motion.start(direction, now);
    m_motorRuns.push_back({now, -1.0, direction == Direction::Forward, m_speed});
    return true;
}

bool Simulator::off()
{
    const std::lock_guard lock(m_mutex);
    if (!m_open || refusesOff())
        return false;
    stopMotor(msSinceLoad());
    saveRestingPlace();
    return true;
}

bool Simulator::refusesOff()
{
    const int acceptedBefore = m_parameters.offAcceptedBeforeRefusal;
    if (acceptedBefore < 0 || m_offsAccepted < acceptedBefore) {
        ++m_offsAccepted;
        return false;
    }
    const int refusals = m_parameters.offRefusals;
    if (refusals > 0 && m_offsRefused >= refusals)
        return false;
    ++m_offsRefused;
    return true;
}

int Simulator::takeCrashSignal(double &afterMs)
{
    const std::lock_guard lock(m_mutex);
    afterMs = m_parameters.crashAfterMs;
    return std::exchange(m_parameters.crashSignal, 0);
}

double Simulator::micBlockMs()
{
    const std::lock_guard lock(m_mutex);
    return m_motion.running() ? m_parameters.micBlockMs : 0.0;
}

bool Simulator::setSpeed(int speed)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open || speed < 0 || speed > kFullSpeed)
        return false;
    m_speed = speed;
    m_motion.setSpeed(speed, msSinceLoad());
    return true;
}

bool Simulator::setPwmCode(int code)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open || code < 1 || code > 3)
        return false;
    m_pwmCode = code;
    return true;
}

bool Simulator::setLedOn(bool on)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return false;
    m_ledOn = on;
    return true;
}

bool Simulator::setLedColour(LedColour colour)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return false;
    m_ledColour = colour;
    return true;
}

bool Simulator::readMicrometer(std::uint8_t *buffer)
{
    const std::lock_guard lock(m_mutex);
    if (!m_open || buffer == nullptr)
        return false;
    m_motion.advanceTo(msSinceLoad());
    m_readout.write(m_motion.position(), buffer);
    return true;
}

void Simulator::place(double position)
{
    const std::lock_guard lock(m_mutex);
    stopMotor(msSinceLoad());
    m_motion.place(position, msSinceLoad());
    saveRestingPlace();
}

double Simulator::truePosition()
{
    const std::lock_guard lock(m_mutex);
    m_motion.advanceTo(msSinceLoad());
    return m_motion.position();
}

bool Simulator::motorOn()
{
    const std::lock_guard lock(m_mutex);
    return m_motion.running();
}

int Simulator::speed()
{
    const std::lock_guard lock(m_mutex);
    return m_speed;
}

int Simulator::pwmCode()
{
    const std::lock_guard lock(m_mutex);
    return m_pwmCode;
}

int Simulator::ledState()
{
    const std::lock_guard lock(m_mutex);
    return m_ledOn ? static_cast<int>(m_ledColour) : 0;
}

double Simulator::trueRate(int speed)
{
    return trueRateIn(speed, Direction::Forward);
}

double Simulator::trueRateIn(int speed, Direction direction)
{
    const std::lock_guard lock(m_mutex);
    return m_motion.rateAt(speed, direction, msSinceLoad());
}

double Simulator::trueDeadTime(int speed)
{
    const std::lock_guard lock(m_mutex);
    return m_motion.deadMs(speed);
}

double Simulator::trueSlack(int speed)
{
    const std::lock_guard lock(m_mutex);
    return m_motion.slackMs(speed);
}

double Simulator::trueCoastMs()
{
    const std::lock_guard lock(m_mutex);
    // The run-down slows linearly to rest, so it travels as far as half its
    // length at the run's rate.
    return m_parameters.coastMs / 2.0;
}

void Simulator::dropReadings(int count)
{
    const std::lock_guard lock(m_mutex);
    m_readout.dropNext(count);
}

double Simulator::trueBacklash(int speed)
{
    const std::lock_guard lock(m_mutex);
    return m_motion.backlashMs(speed);
}

std::vector<MotorRun> Simulator::motorLog()
{
    const std::lock_guard lock(m_mutex);
    return m_motorRuns;
}

void Simulator::clearMotorLog()
{
    const std::lock_guard lock(m_mutex);
    m_motorRuns.clear();
}

} // namespace zelcorsim
