#include "FocuserMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelcorsim {

FocuserMotion::FocuserMotion(const Parameters &parameters)
    : m_parameters(parameters),
      // Not the reading noise's own sequence: the two stay independent.
      m_random(parameters.seed ? *parameters.seed + 1 : std::random_device{}()),
      m_position(parameters.startPosition)
{
}

double FocuserMotion::rate(int speed) const
{
    const int minSpeed = m_parameters.minSpeed;
    if (speed < minSpeed || speed <= 0)
        return 0.0;
    if (minSpeed >= kFullSpeed)
        return m_parameters.ratePerMs;
    return m_parameters.ratePerMs * (speed - minSpeed) / (kFullSpeed - minSpeed);
}

double FocuserMotion::rateAt(int speed, Direction direction, double nowMs) const
{
    const double load = direction == Direction::Reverse ? m_parameters.reverseRateFactor : 1.0;
    const double phase = 2.0 * std::numbers::pi * nowMs / (m_parameters.driftPeriodS * 1000.0);
    return rate(speed) * load * (1.0 + m_parameters.rateDrift * std::sin(phase));
}

double FocuserMotion::slackMs(int speed) const
{
    if (speed <= 0)
        return std::numeric_limits<double>::infinity();
    return m_parameters.slackMs * kFullSpeed / speed;
}

double FocuserMotion::jitterMs()
{
    if (m_parameters.deadJitterMs <= 0.0)
        return 0.0;
    return std::uniform_real_distribution<double>(-m_parameters.deadJitterMs, m_parameters.deadJitterMs)(m_random);
}

double FocuserMotion::deadMs(int speed) const
{
    if (speed <= 0)
        return std::numeric_limits<double>::infinity();
    return m_parameters.deadMs * kFullSpeed / speed;
}

double FocuserMotion::backlashMs(int speed) const
{
    return deadMs(speed) - m_parameters.coastMs / 2.0;
}

double FocuserMotion::clamped(double position) const
{
    return std::clamp(position, m_parameters.minPosition, m_parameters.maxPosition);
}

void FocuserMotion::advanceTo(double nowMs)
{
    if (nowMs <= m_nowMs)
        return;
    double travel = driveTravel(m_nowMs, nowMs);
    for (const Coast &coast : m_coasts)
        travel += coastTravel(coast, m_nowMs, nowMs);
    std::erase_if(m_coasts, [&](const Coast &c) { return c.startMs + m_parameters.coastMs <= nowMs; });
    m_position = clamped(m_position + travel);
    m_nowMs = nowMs;
}

double FocuserMotion::driveTravel(double fromMs, double toMs)
{
    if (!m_running)
        return 0.0;
    double movingFromMs = fromMs;
    if (m_takeUpLeft > 0.0) {
        if (m_speed <= 0)
            return 0.0;
        const double takeUpEndMs = fromMs + m_takeUpLeft * kFullSpeed / m_speed;
        if (takeUpEndMs >= toMs) {
            m_takeUpLeft -= (toMs - fromMs) * m_speed / kFullSpeed;
            return 0.0;
        }
        m_takeUpLeft = 0.0;
        movingFromMs = takeUpEndMs;
    }
    const double midMs = (movingFromMs + toMs) / 2.0;
    return static_cast<int>(m_direction) * rateAt(m_speed, m_direction, midMs) * (toMs - movingFromMs);
}

// The coasting speed falls linearly from the run's rate to 0 over COAST_MS,
// so the travel is that line's integral over the part of [from, to] it covers.
double FocuserMotion::coastTravel(const Coast &coast, double fromMs, double toMs) const
{
    const double length = m_parameters.coastMs;
    const double a = std::max(fromMs, coast.startMs) - coast.startMs;
    const double b = std::min(toMs, coast.startMs + length) - coast.startMs;
    if (length <= 0.0 || b <= a)
        return 0.0;
    return coast.sign * coast.rate * ((b - a) - (b * b - a * a) / (2.0 * length));
}

double FocuserMotion::restingPosition() const
{
    double travel = 0.0;
    for (const Coast &coast : m_coasts)
        travel += coastTravel(coast, m_nowMs, coast.startMs + m_parameters.coastMs);
    return clamped(m_position + travel);
}

void FocuserMotion::place(double position, double nowMs)
{
    advanceTo(nowMs);
    m_running = false;
    m_coasts.clear();
    m_position = clamped(position);
}

void FocuserMotion::start(Direction direction, double nowMs)
{
    advanceTo(nowMs);
    if (m_running && direction == m_direction)
        return;
    stop(nowMs);
    const bool reversal = m_lastDirection != Direction::None && direction != m_lastDirection;
    m_takeUpLeft = std::max(0.0, m_parameters.deadMs + jitterMs() + (reversal ? m_parameters.slackMs : 0.0));
    m_direction = direction;
    m_lastDirection = direction;
    m_running = true;
}

void FocuserMotion::stop(double nowMs)
{
    advanceTo(nowMs);
    const double runRate = rateAt(m_speed, m_direction, nowMs);
    if (m_running && m_takeUpLeft <= 0.0 && runRate > 0.0 && m_parameters.coastMs > 0.0)
        m_coasts.push_back({nowMs, runRate, static_cast<int>(m_direction)});
    m_running = false;
}

void FocuserMotion::setSpeed(int speed, double nowMs)
{
    advanceTo(nowMs);
    m_speed = speed;
}

} // namespace zelcorsim
