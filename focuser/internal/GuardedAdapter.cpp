/*
 * Serialises every use of the adapter's binding across threads with two mutexes: commandMutex_ for
 * commands and readMutex_ for micrometer readings, so a reading can run beside a motor command but
 * not beside open, reset or close, which take both. Around each command it tracks the motor's
 * state (whether it runs, the run number, the speed last sent, a refused off) and reports changes
 * through the motor hook and the refused-off hook. A pulse starts through startMotor and ends
 * through switchOffRun, matched by run number; a reading waits out the quiet window before an off
 * that setOffDue marks as due.
 */
#include "focuser/internal/GuardedAdapter.h"

#include "focuser/internal/FocuserLog.h"

#include <thread>

namespace focuser {
namespace {
// How long a reading waits, at most, for an off command that is overdue: the
// watchdog deals with a pulse that does not end.
constexpr double kMostWaitForOffMs = 20.0;
// How far apart the last off's tries are.
constexpr auto kOffTryInterval = std::chrono::milliseconds(5);
} // namespace

GuardedAdapter::GuardedAdapter(std::unique_ptr<ZelcorBinding> binding)
    : owned_(std::move(binding)), binding_(owned_.get())
{
}

// A borrowed binding: owned_ stays empty and the caller keeps it alive.
GuardedAdapter::GuardedAdapter(ZelcorBinding &binding) : binding_(&binding) {}

void GuardedAdapter::onMotorChange(MotorChanged hook)
{
    const std::lock_guard lock(commandMutex_);
    motorHook_ = std::move(hook);
}

void GuardedAdapter::motorStarted(Direction direction)
{
    // Runs with commandMutex_ held by every caller; the hook gets the speed last sent, -1 when it
    // is not known.
    motorOn_ = true;
    if (motorHook_)
        motorHook_(direction, sentSpeed_);
}

void GuardedAdapter::motorStopped()
{
    // The exchange fires the stopped hook once per run, however many offs then go through.
    if (motorOn_.exchange(false) && motorHook_)
        motorHook_(std::nullopt, sentSpeed_);
}

std::int16_t GuardedAdapter::call(Call command)
{
    // The library's state changes under a reading in flight only after it.
    const bool changesState = command == &ZelcorBinding::Zelcor_Open || command == &ZelcorBinding::Zelcor_Reset
                              || command == &ZelcorBinding::Zelcor_Close;
    // Only open, reset and close wait for a reading in flight; the read lock is taken before
    // commandMutex_.
    std::unique_lock<std::mutex> read(readMutex_, std::defer_lock);
    if (changesState)
        read.lock();
    const std::lock_guard lock(commandMutex_);
    const bool motorCommand =
        command == &ZelcorBinding::Zelcor_FocuserForward || command == &ZelcorBinding::Zelcor_FocuserReverse;
    if (motorCommand) {
        // Before the command, as in startMotor: a watchdog must not miss it.
        motorStarted(command == &ZelcorBinding::Zelcor_FocuserForward ? Direction::Forward : Direction::Reverse);
        // A new run number, so a switchOffRun still holding an earlier one finds a mismatch and
        // does nothing.
        lastStart_ = MotorStart{Clock::now(), ++run_};
    }
    if (motorCommand)
        offRefused_ = false; // a run the front end starts itself takes over from a pending retry
    const std::int16_t result = (binding_->*command)();
    // An off sent through here counts as any other: it ends the run or raises the refused state.
    if (command == &ZelcorBinding::Zelcor_FocuserOff)
        offAnswered(result != 0);
    if (command == &ZelcorBinding::Zelcor_Open && result != 0) {
        open_ = true;
        // After an open the adapter's speed is unknown; -1 makes the next sendSpeed send it.
        sentSpeed_ = -1;
    }
    if (command == &ZelcorBinding::Zelcor_Close)
        open_ = false;
    return result;
}

std::int16_t GuardedAdapter::callWith(CallWithValue command, std::int16_t value)
{
    const std::lock_guard lock(commandMutex_);
    const std::int16_t result = (binding_->*command)(value);
    if (command == &ZelcorBinding::Zelcor_FocuserSpeed)
        sentSpeed_ = result != 0 ? value : -1;
    return result;
}

std::int16_t GuardedAdapter::micBuffer(MicBuffer &buffer)
{
    // The wait comes before the lock, so it holds up no other reading or command.
    waitOutQuietWindow();
    const std::lock_guard lock(readMutex_);
    return binding_->Zelcor_MicPosition(buffer);
}

bool GuardedAdapter::bindingOpen() const
{
    const std::lock_guard lock(commandMutex_);
    return binding_->isOpen();
}

GuardedAdapter::MotorStart GuardedAdapter::lastStart() const
{
    const std::lock_guard lock(commandMutex_);
    return lastStart_;
}

bool GuardedAdapter::open(std::string &error)
{
    // Both locks: no reading runs while the library opens and resets.
    const std::scoped_lock lock(readMutex_, commandMutex_);
    if (openAndResetLocked() == 0) {
        const QString why = binding_->errorString();
        error = why.isEmpty() ? std::string("the adapter did not answer") : why.toStdString();
        return false;
    }
    binding_->Zelcor_FocuserOff();
    motorStopped();
    return true;
}

std::int16_t GuardedAdapter::openAndReset()
{
    const std::scoped_lock lock(readMutex_, commandMutex_);
    return openAndResetLocked();
}

std::int16_t GuardedAdapter::openAndResetLocked()
{
    const std::int16_t opened = binding_->Zelcor_Open();
    if (opened == 0)
        return opened;
    open_ = true;
    sentSpeed_ = -1;
    binding_->Zelcor_Reset();
    return opened;
}

void GuardedAdapter::close()
{
    bool off = false;
    {
        // The off first, without waiting for a reading in flight.
        const std::lock_guard lock(commandMutex_);
        if (!open_)
            return;
        // The off goes out under commandMutex_ alone, so a reading in flight does not delay it.
        off = lastOffLocked() != 0;
    }
    // Each step whatever the one before returned.
    const std::scoped_lock lock(readMutex_, commandMutex_);
    // Checked again: another close may have finished between the two locked blocks.
    if (!open_)
        return;
    if (!off)
        qCCritical(lcFocuser) << "the adapter refused every motor off command as it closed; the motor may still run";
    motorStopped();
    // Left raised when every off failed, so runOperation ends the operation as failed.
    offRefused_ = !off;
    binding_->Zelcor_LEDRed();
    binding_->Zelcor_Close();
    open_ = false;
}

std::int16_t GuardedAdapter::lastOff()
{
    const std::lock_guard lock(commandMutex_);
    return lastOffLocked();
}

std::int16_t GuardedAdapter::lastOffLocked()
{
    std::int16_t result = binding_->Zelcor_FocuserOff();
    // Up to 1 + kLastOffRetries tries, 5 ms apart, all under commandMutex_, so no other command
    // slips in between.
    for (int retry = 0; result == 0 && retry < kLastOffRetries; ++retry) {
        std::this_thread::sleep_for(kOffTryInterval);
        result = binding_->Zelcor_FocuserOff();
    }
    offAnswered(result != 0);
    return result;
}

bool GuardedAdapter::isOpen() const
{
    const std::lock_guard lock(commandMutex_);
    return open_;
}

bool GuardedAdapter::sendSpeed(int speed)
{
    // A speed already sent costs no command; true without touching the adapter.
    if (speed == sentSpeed_)
        return true;
    if (binding_->Zelcor_FocuserSpeed(static_cast<std::int16_t>(speed)) == 0) {
        sentSpeed_ = -1;
        return false;
    }
    sentSpeed_ = speed;
    return true;
}

std::optional<GuardedAdapter::MotorStart> GuardedAdapter::startMotor(Direction direction, int speed)
{
    const std::lock_guard lock(commandMutex_);
    // A pending refused off blocks every new run until an off goes through and offAnswered clears
    // it.
    if (!open_ || offRefused_ || !sendSpeed(speed))
        return std::nullopt;
    motorStarted(direction); // before the command: a watchdog must not miss it
    const Clock::time_point on = Clock::now();
    const std::int16_t started =
        direction == Direction::Forward ? binding_->Zelcor_FocuserForward() : binding_->Zelcor_FocuserReverse();
    if (started == 0) {
        qCWarning(lcFocuser) << "the adapter refused to start the motor; switching it off";
        // motorStarted already ran, so the off is sent whatever the start answered, and
        // motorStopped tells the hook it ended.
        binding_->Zelcor_FocuserOff();
        motorStopped();
        return std::nullopt;
    }
    binding_->Zelcor_LEDGreen();
    // The time is the one taken just before the forward or reverse command.
    lastStart_ = MotorStart{on, ++run_};
    return lastStart_;
}

std::optional<Clock::time_point> GuardedAdapter::switchOff()
{
    const std::lock_guard lock(commandMutex_);
    return switchOffLocked();
}

std::optional<Clock::time_point> GuardedAdapter::switchOffRun(std::uint64_t run)
{
    const std::lock_guard lock(commandMutex_);
    // Only the run still under way: a timer or watchdog holding an older run number does nothing
    // once a newer run started or the motor is off.
    if (run != run_ || !motorOn_)
        return std::nullopt;
    return switchOffLocked();
}

std::optional<Clock::time_point> GuardedAdapter::switchOffLocked()
{
    const Clock::time_point off = Clock::now();
    bool done = binding_->Zelcor_FocuserOff() != 0;
    if (!done)
        done = binding_->Zelcor_FocuserOff() != 0;
    // Forced true because offAnswered ignores a refusal while nothing runs; this way it raises the
    // retry, and a switchOffRun for this run still acts.
    if (!done)
        motorOn_ = true; // refused: it counts as running until an off goes through
    offAnswered(done);
    binding_->Zelcor_LEDRed();
    if (!done)
        return std::nullopt;
    // The moment taken before the first try, not after the answers.
    return off;
}

void GuardedAdapter::offAnswered(bool done)
{
    if (done) {
        motorStopped();
        if (offRefused_.exchange(false))
            qCWarning(lcFocuser) << "the motor off command went through at last";
        return;
    }
    // A refused off while nothing runs leaves nothing to stop.
    if (!motorOn_)
        return;
    // Logged once per streak of refusals; the hook fires on each one.
    if (!offRefused_.exchange(true))
        qCCritical(lcFocuser) << "the adapter refused the motor off command; retrying until it answers";
    if (offRefusedHook_)
        offRefusedHook_();
}

void GuardedAdapter::onOffRefused(std::function<void()> hook)
{
    const std::lock_guard lock(commandMutex_);
    offRefusedHook_ = std::move(hook);
}

void GuardedAdapter::setOffDue(std::optional<Clock::time_point> due)
{
    // 0 stands for no off due; a raw count in an atomic lets readers check it without a lock.
    offDue_ = due ? due->time_since_epoch().count() : 0;
}

void GuardedAdapter::waitOutQuietWindow() const
{
    for (;;) {
        const Clock::rep due = offDue_.load();
        if (due == 0)
            return;
        const Clock::time_point dueAt{Clock::duration(due)};
        const Clock::time_point now = Clock::now();
        // Waits only from kQuietBeforeOffMs before the due time until 20 ms after it: a reading 25
        // ms past an off that never came goes ahead, the watchdog having that case.
        if (now < plusMs(dueAt, -kQuietBeforeOffMs) || now > plusMs(dueAt, kMostWaitForOffMs))
            return;
        // Polls every 100 microseconds until the window has passed or the due time is cleared.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

std::optional<std::string> GuardedAdapter::micText()
{
    MicBuffer buffer{};
    if (micBuffer(buffer) == 0)
        return std::nullopt;
    return micBufferText(buffer);
}

bool GuardedAdapter::setLed(Led led)
{
    const std::lock_guard lock(commandMutex_);
    if (!open_)
        return false;
    switch (led) {
    case Led::Off:
        return binding_->Zelcor_LEDOff() != 0;
    case Led::Green:
        // Both steps must succeed; a refused colour leaves the LED on command unsent.
        return binding_->Zelcor_LEDGreen() != 0 && binding_->Zelcor_LEDOn() != 0;
    case Led::Red:
        return binding_->Zelcor_LEDRed() != 0 && binding_->Zelcor_LEDOn() != 0;
    }
    return false;
}

bool GuardedAdapter::setPwmCode(int code)
{
    const std::lock_guard lock(commandMutex_);
    // A closed adapter refuses the code without calling the binding.
    return open_ && binding_->Zelcor_PWMFreq(static_cast<std::int16_t>(code)) != 0;
}

} // namespace focuser
