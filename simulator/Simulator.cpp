/*
 * Implements the simulated adapter as one process-wide object whose public calls each take a
 * single mutex. Those calls drive the FocuserMotion model with msSinceLoad timestamps, record each
 * motor run in motorRuns_, and save the resting place whenever the motor is stopped through off,
 * reset or close. configureLocked rebuilds the state from the environment, and the constructor
 * runs it, so the first use already has a position. Fault injection also lives here: refused offs,
 * and crash signals or stack overflows handed out once to the call that is due. The atomic
 * faultInsideDue_ lets calls skip the mutex when no such fault is pending.
 */
#include "Simulator.h"

#include "SimClock.h"
#include "StateFile.h"

#include <csignal>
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
    // No lock needed: the function-local static in instance() is initialised once, and nothing can
    // reach the object before construction ends.
    configureLocked();
}

void Simulator::configure()
{
    const std::lock_guard lock(mutex_);
    configureLocked();
}

void Simulator::configureLocked()
{
    // Order matters: motion_ is rebuilt from the fresh parameters before the saved place is
    // restored into it, and the readout and call log follow the same parameters.
    parameters_ = parametersFromEnvironment();
    motion_ = FocuserMotion(parameters_);
    restoreSavedPlace();
    readout_.configure(parameters_);
    callLog_.reopen(parameters_.logPath);
    speed_ = kFullSpeed;
    // The reset speed is also pushed into the model, stamped with the current time.
    motion_.setSpeed(speed_, msSinceLoad());
    pwmCode_ = 1;
    ledOn_ = false;
    ledColour_ = LedColour::Green;
    motorRuns_.clear();
    offsAccepted_ = 0;
    offsRefused_ = 0;
    // open_ is not touched, so reconfiguring keeps the adapter's open state; the flag is raised
    // only when a fault-inside name is configured.
    faultInsideDue_ = !parameters_.crashIn.empty() || !parameters_.overflowIn.empty();
}

void Simulator::restoreSavedPlace()
{
    const std::optional<SavedState> saved = loadState(parameters_.statePath);
    const double now = msSinceLoad();
    // Without a readable state file the model starts at START with no last direction.
    motion_.place(saved ? saved->position : parameters_.startPosition, now);
    motion_.setLastDirection(saved ? saved->lastDirection : Direction::None);
}

void Simulator::saveRestingPlace()
{
    // The result of saveState is ignored; a failed save leaves the previous file in place.
    saveState(parameters_.statePath, {motion_.restingPosition(), motion_.lastDirection()});
}

void Simulator::stopMotor(double nowMs)
{
    // The open run, if any, is the last entry; it is stamped before motion_.stop. The emptiness
    // check covers clearMotorLog having emptied the log while the motor runs.
    if (motion_.running() && !motorRuns_.empty())
        motorRuns_.back().offMs = nowMs;
    motion_.stop(nowMs);
}

void Simulator::logCall(const char *name, std::optional<int> argument)
{
    // The callback runs while the line is being recorded, so a crash configured for this call is
    // raised mid-log; in every other case takeCrashInside returns 0 and nothing is raised.
    callLog_.record(msSinceLoad(), name, argument, [this, name] {
        if (const int signal = takeCrashInside(name))
            std::raise(signal);
    });
}

bool Simulator::dueAfterFirstStart()
{
    // False until a run has been logged. With crashAfterMs 200, a fault becomes due for the first
    // matching call 200 ms or more after the first logged start.
    return !motorRuns_.empty() && msSinceLoad() - motorRuns_.front().onMs >= parameters_.crashAfterMs;
}

int Simulator::takeCrashInside(const char *name)
{
    // The atomic test comes first, so calls made with no fault pending never take the mutex,
    // including calls from a crash handler.
    if (!faultInsideDue_)
        return 0;
    const std::lock_guard lock(mutex_);
    if (parameters_.crashIn != name || !dueAfterFirstStart())
        return 0;
    // Clearing the name makes the crash fire once; the flag stays set while an overflow is still
    // pending.
    parameters_.crashIn.clear();
    faultInsideDue_ = !parameters_.overflowIn.empty();
    // A crashSignal of 0 here means the callback raises nothing.
    return std::exchange(parameters_.crashSignal, 0);
}

bool Simulator::takeOverflowInside(const char *name)
{
    if (!faultInsideDue_)
        return false;
    const std::lock_guard lock(mutex_);
    if (parameters_.overflowIn != name || !dueAfterFirstStart())
        return false;
    parameters_.overflowIn.clear();
    faultInsideDue_ = !parameters_.crashIn.empty();
    return true;
}

bool Simulator::open()
{
    const std::lock_guard lock(mutex_);
    if (parameters_.absent)
        return false;
    // The place is reloaded only on a closed-to-open transition with a state path, so a second
    // Open does not move the focuser.
    if (!open_ && !parameters_.statePath.empty())
        restoreSavedPlace();
    open_ = true;
    return true;
}

bool Simulator::reset()
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    stopMotor(msSinceLoad());
    saveRestingPlace();
    return true;
}

bool Simulator::close()
{
    const std::lock_guard lock(mutex_);
    // Closing an adapter that is not open still succeeds.
    if (!open_)
        return true;
    stopMotor(msSinceLoad());
    saveRestingPlace();
    open_ = false;
    return true;
}

bool Simulator::run(Direction direction)
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    const double now = msSinceLoad();
    // While the motor runs, its last direction is the one it is running in.
    if (motion_.running() && motion_.lastDirection() == direction)
        return true;
    // A change of direction ends the current run first, so it shows in the log as two runs.
    stopMotor(now);
    motion_.start(direction, now);
    // offMs -1 marks the run as ongoing; the speed recorded is the speed at its start.
    motorRuns_.push_back({now, -1.0, direction == Direction::Forward, speed_});
    return true;
}

bool Simulator::off()
{
    const std::lock_guard lock(mutex_);
    // refusesOff is consulted only while open, so offs on a closed adapter do not count. A refused
    // off leaves the motor running and saves nothing.
    if (!open_ || refusesOff())
        return false;
    stopMotor(msSinceLoad());
    saveRestingPlace();
    return true;
}

bool Simulator::refusesOff()
{
    const int acceptedBefore = parameters_.offAcceptedBeforeRefusal;
    // With OFF_FAIL_AFTER 2 and OFF_FAILURES 3, offs 1 and 2 are accepted, 3 to 5 are refused and
    // 6 onwards are accepted. With OFF_FAILURES 0, every off after the second is refused.
    if (acceptedBefore < 0 || offsAccepted_ < acceptedBefore) {
        ++offsAccepted_;
        return false;
    }
    const int refusals = parameters_.offRefusals;
    if (refusals > 0 && offsRefused_ >= refusals)
        return false;
    ++offsRefused_;
    return true;
}

int Simulator::takeCrashSignal(double &afterMs)
{
    const std::lock_guard lock(mutex_);
    // afterMs is filled even when no signal is returned.
    afterMs = parameters_.crashAfterMs;
    // A crash due inside a call is not raised on a thread of its own.
    if (!parameters_.crashIn.empty())
        return 0;
    // Handed out once; later starts get 0 until the next configure restores the parameter.
    return std::exchange(parameters_.crashSignal, 0);
}

double Simulator::micBlockMs()
{
    const std::lock_guard lock(mutex_);
    // The delay applies only while the motor runs; at rest a reading returns at once.
    return motion_.running() ? parameters_.micBlockMs : 0.0;
}

bool Simulator::setSpeed(int speed)
{
    const std::lock_guard lock(mutex_);
    // Values outside 0..255 are rejected and the current speed is kept.
    if (!open_ || speed < 0 || speed > kFullSpeed)
        return false;
    speed_ = speed;
    motion_.setSpeed(speed, msSinceLoad());
    return true;
}

bool Simulator::setPwmCode(int code)
{
    const std::lock_guard lock(mutex_);
    // Codes outside 1..3 are rejected; the code is only stored and reported back by pwmCode.
    if (!open_ || code < 1 || code > 3)
        return false;
    pwmCode_ = code;
    return true;
}

bool Simulator::setLedOn(bool on)
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    // Only the on/off state changes; the colour is held separately, so it survives the LED being
    // off.
    ledOn_ = on;
    return true;
}

bool Simulator::setLedColour(LedColour colour)
{
    const std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    ledColour_ = colour;
    return true;
}

bool Simulator::readMicrometer(std::uint8_t *buffer)
{
    const std::lock_guard lock(mutex_);
    if (!open_ || buffer == nullptr)
        return false;
    // The model is advanced to now before reading, so the text reflects any travel since the last
    // call.
    motion_.advanceTo(msSinceLoad());
    readout_.write(motion_.position(), buffer);
    return true;
}

// Test hook: it needs no open adapter, and it stops any run and saves the new place at once.
void Simulator::place(double position)
{
    const std::lock_guard lock(mutex_);
    stopMotor(msSinceLoad());
    motion_.place(position, msSinceLoad());
    saveRestingPlace();
}

double Simulator::truePosition()
{
    const std::lock_guard lock(mutex_);
    motion_.advanceTo(msSinceLoad());
    return motion_.position();
}

bool Simulator::motorOn()
{
    const std::lock_guard lock(mutex_);
    return motion_.running();
}

int Simulator::speed()
{
    const std::lock_guard lock(mutex_);
    return speed_;
}

int Simulator::pwmCode()
{
    const std::lock_guard lock(mutex_);
    return pwmCode_;
}

int Simulator::ledState()
{
    const std::lock_guard lock(mutex_);
    // 0 when off, otherwise the colour enum's value, 1 green or 2 red.
    return ledOn_ ? static_cast<int>(ledColour_) : 0;
}

double Simulator::trueRate(int speed)
{
    return trueRateIn(speed, Direction::Forward);
}

double Simulator::trueRateIn(int speed, Direction direction)
{
    const std::lock_guard lock(mutex_);
    return motion_.rateAt(speed, direction, msSinceLoad());
}

double Simulator::trueDeadTime(int speed)
{
    const std::lock_guard lock(mutex_);
    return motion_.deadMs(speed);
}

double Simulator::trueSlack(int speed)
{
    const std::lock_guard lock(mutex_);
    return motion_.slackMs(speed);
}

double Simulator::trueCoastMs()
{
    const std::lock_guard lock(mutex_);
    // The run-down slows linearly to rest, so it travels as far as half its
    // length at the run's rate.
    return parameters_.coastMs / 2.0;
}

void Simulator::dropReadings(int count)
{
    const std::lock_guard lock(mutex_);
    readout_.dropNext(count);
}

double Simulator::trueBacklash(int speed)
{
    const std::lock_guard lock(mutex_);
    return motion_.backlashMs(speed);
}

std::vector<MotorRun> Simulator::motorLog()
{
    const std::lock_guard lock(mutex_);
    // Returns a copy, so the caller reads it without holding the mutex.
    return motorRuns_;
}

void Simulator::clearMotorLog()
{
    const std::lock_guard lock(mutex_);
    // An empty log also makes dueAfterFirstStart count from the next start.
    motorRuns_.clear();
}

} // namespace zelcorsim
