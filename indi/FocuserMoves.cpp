// The standard focuser commands: moves to a position, relative and timed
// moves, abort, sync, reverse, speed and maximum; and how they end.
#include "indi/NelvarisFocuser.h"

#include "servers/ResultText.h"

#include <utility>

namespace {
// Ctrl-Z in the INDI server's terminal, say: the motor was switched off
// before the process stopped, and nothing goes on by itself.
constexpr char kInterruptedByStop[] =
    "Interrupted: the driver was stopped by a signal; the motor was switched off and the focuser stands still";
} // namespace

IPState NelvarisFocuser::MoveAbsFocuser(uint32_t targetTicks)
{
    return startMoveTo(targetTicks, Command::Absolute);
}

IPState NelvarisFocuser::MoveRelFocuser(FocusDirection dir, uint32_t ticks)
{
    const std::optional<double> from = positionSteps();
    if (!from) {
        LOG_ERROR("No position to move from: the micrometer has sent no valid reading");
        return IPS_ALERT;
    }
    const IPState state = startMoveTo(dir == FOCUS_OUTWARD ? *from + ticks : *from - ticks, Command::Relative);
    // libindi shows only the absolute position busy; clients that moved by
    // steps wait on this one.
    FocusRelPosNP.s = state;
    IDSetNumber(&FocusRelPosNP, nullptr);
    return state;
}

IPState NelvarisFocuser::MoveFocuser(FocusDirection dir, int speed, uint16_t duration)
{
    const focuser::Direction direction = scale_.direction(dir == FOCUS_OUTWARD);
    if (!startCommand(Command::Timed,
                      [&](focuser::Focuser &f) { return f.startTimedMove(direction, speed, duration); }))
        return IPS_ALERT;
    showPosition(std::nullopt, IPS_BUSY);
    return IPS_BUSY;
}

// True once the motor is off; the core keeps sending the off command when
// the adapter refuses it.
void NelvarisFocuser::interrupt()
{
    if (core().status().busy)
        stoppedBySignal_ = true;
    core().stop();
}

bool NelvarisFocuser::AbortFocuser()
{
    core().stop();
    return !core().status().motorOffRefused;
}

bool NelvarisFocuser::SyncFocuser(uint32_t ticks)
{
    const std::optional<double> reading = focuser::settledPosition(core().status());
    if (!reading) {
        LOG_ERROR("Sync refused: the micrometer has sent no valid reading");
        return false;
    }
    scale_.sync(*reading, ticks);
    own_.zero[0].setValue(scale_.zeroReading());
    own_.zero.apply();
    keepInConfig(own_.zero.getName());
    showPosition(reading, IPS_OK);
    return true;
}

bool NelvarisFocuser::ReverseFocuser(bool enabled)
{
    // From the configuration the zero comes as it was saved; a client's
    // switch keeps the number of the position where the focuser stands.
    if (fromConfigFile()) {
        scale_.setReversed(enabled);
    } else {
        scale_.setReversed(enabled, focuser::settledPosition(core().status()));
        own_.zero[0].setValue(scale_.zeroReading());
        own_.zero.apply();
        keepInConfig(own_.zero.getName());
    }
    showPosition(focuser::settledPosition(core().status()), FocusAbsPosNP.s);
    return true;
}

bool NelvarisFocuser::SetFocuserSpeed(int)
{
    return true; // the timed moves read FOCUS_SPEED when they start
}

bool NelvarisFocuser::SetFocuserMaxPosition(uint32_t ticks)
{
    return INDI::Focuser::SetFocuserMaxPosition(ticks);
}

// The moves read both backlash settings when they start.
bool NelvarisFocuser::SetFocuserBacklash(int32_t)
{
    return true;
}

bool NelvarisFocuser::SetFocuserBacklashEnabled(bool)
{
    return true;
}

IPState NelvarisFocuser::startMoveTo(double targetSteps, Command command)
{
    const double maximum = FocusMaxPosN[0].value;
    if (targetSteps < 0 || targetSteps > maximum) {
        LOGF_ERROR("Refused: %.0f lies outside 0..%.0f", targetSteps, maximum);
        return IPS_ALERT;
    }
    applyPositionerSettings(targetSteps);
    const double target = scale_.toReading(targetSteps);
    if (!startCommand(command, [target](focuser::Focuser &f) { return f.startMoveTo(target); }))
        return IPS_ALERT;
    if (!core().status().calibrated)
        LOG_INFO("No motion model yet: calibrating it before this move, about 6 s");
    return IPS_BUSY;
}

bool NelvarisFocuser::startCommand(Command command, const std::function<bool(focuser::Focuser &)> &start)
{
    const focuser::Status before = core().status();
    if (before.busy) {
        LOG_ERROR("Refused: the focuser is busy; abort first");
        return false;
    }
    if (!focuser_.start(start)) {
        const focuser::Status after = core().status();
        LOGF_ERROR("%s", after.finishedCount > before.finishedCount ? servers::describeResult(after.last).c_str()
                                                                    : "Refused: the driver is ending");
        return false;
    }
    command_ = command;
    finishedBefore_ = before.finishedCount;
    return true;
}

void NelvarisFocuser::applyPositionerSettings(double targetSteps)
{
    focuser::PositionerSettings settings = core().positionerSettings();
    const servers::StepScale::Limits limits = scale_.limits(FocusMaxPosN[0].value);
    settings.minPosition = limits.min;
    settings.maxPosition = limits.max;
    settings.tolerance = own_.tolerance[0].getValue() / servers::StepScale::kStepsPerUnit;
    settings.backOff = FocusBacklashN[0].value / servers::StepScale::kStepsPerUnit;
    // With backlash compensation the last approach is always from the
    // configured side; without it, from the side the move comes from.
    bool outward = own_.approach.findOnSwitchIndex() == kApproachOutward;
    if (FocusBacklashS[INDI_ENABLED].s != ISS_ON) {
        if (const std::optional<double> from = positionSteps())
            outward = targetSteps >= *from;
    }
    // The last pulses run forward when the reading rises towards the target.
    settings.approachFrom =
        scale_.direction(outward) == focuser::Direction::Forward ? focuser::Side::Below : focuser::Side::Above;
    settings.moveUnlessAtTarget = true;
    core().setPositionerSettings(settings);
}

void NelvarisFocuser::finishCommand(const focuser::Result &result)
{
    const Command command = std::exchange(command_, Command::None);
    // A deliberate stop is no fault: clients such as Ekos log Alert as one.
    const bool aborted = result.outcome == focuser::Outcome::Cancelled;
    const bool interrupted = stoppedBySignal_.exchange(false) && aborted;
    const IPState state = servers::succeeded(result) ? IPS_OK
                          : interrupted              ? IPS_ALERT
                          : aborted                  ? IPS_IDLE
                                                     : IPS_ALERT;
    const std::string text = interrupted ? std::string(kInterruptedByStop)
                             : aborted   ? std::string("Aborted")
                                         : servers::describeResult(result);
    if (state == IPS_ALERT)
        LOGF_WARN("%s", text.c_str());
    // The position stays Alert while the motor cannot be switched off.
    const IPState positionState = offRefusedShown_ ? IPS_ALERT : aborted ? IPS_IDLE : IPS_OK;
    // An arrival shows its target, as every later look does while the
    // focuser stays within the tolerance of it.
    const std::optional<double> settled =
        result.outcome == focuser::Outcome::Arrived ? focuser::settledPosition(core().status()) : result.position;
    publishModel();
    switch (command) {
    case Command::Absolute:
        showPosition(settled, state, text);
        break;
    case Command::Relative:
        // The position first: a client that sees the move end finds it there.
        showPosition(settled, state, text);
        FocusRelPosNP.s = state;
        IDSetNumber(&FocusRelPosNP, "%s", text.c_str());
        break;
    case Command::Timed:
        FocusTimerNP.s = state;
        IDSetNumber(&FocusTimerNP, "%s", text.c_str());
        showPosition(result.position, positionState);
        break;
    case Command::Calibration:
        own_.calibrate.reset();
        own_.calibrate.setState(state);
        own_.calibrate.apply("%s", text.c_str());
        showPosition(result.position, positionState);
        break;
    case Command::None:
        break;
    }
}

void NelvarisFocuser::endInterruptedCommand(const char *why)
{
    const bool interrupted = std::exchange(command_, Command::None) != Command::None;
    for (INumberVectorProperty *command : {&FocusAbsPosNP, &FocusRelPosNP, &FocusTimerNP}) {
        if (command->s == IPS_BUSY)
            command->s = IPS_IDLE;
    }
    if (own_.calibrate.getState() == IPS_BUSY) {
        own_.calibrate.reset();
        own_.calibrate.setState(IPS_IDLE);
    }
    if (PresetGotoSP.s == IPS_BUSY)
        PresetGotoSP.s = IPS_IDLE;
    if (interrupted)
        LOGF_WARN("The command under way was %s", why);
}
