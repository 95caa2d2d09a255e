// The device's own controls: calibration and motion model, LED, PWM
// frequency, the positioner's tolerance and approach side, the step zero;
// and abort, which ends a move as cancelled rather than idle.
#include "indi/NelvarisFocuser.h"

#include "indi/ModelProperty.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr focuser::Led kLeds[] = {focuser::Led::Off, focuser::Led::Green, focuser::Led::Red};
const char kMotorNotOff[] = "the motor could not be switched off; the driver keeps trying";
constexpr focuser::PwmFrequency kFrequencies[] = {focuser::PwmFrequency::Times1, focuser::PwmFrequency::Times4,
                                                  focuser::PwmFrequency::Times16};
} // namespace

bool NelvarisFocuser::handleOwnSwitch(const char *name, ISState *states, char *names[], int n)
{
    if (std::strcmp(name, FocusAbortSP.name) == 0) {
        // Even an abort sent as Off stops: stopping is never the wrong thing.
        const bool off = AbortFocuser(); // the move under way then ends as aborted
        IUResetSwitch(&FocusAbortSP);
        FocusAbortSP.s = off ? IPS_OK : IPS_ALERT;
        IDSetSwitch(&FocusAbortSP, off ? nullptr : "%s", kMotorNotOff);
        return true;
    }
    if (own_.calibrate.isNameMatch(name)) {
        // A switch set to Off asks for nothing.
        if (std::find(states, states + n, ISS_ON) == states + n)
            return true;
        const bool started =
            startCommand(Command::Calibration, [](focuser::Focuser &f) { return f.startCalibration(); });
        own_.calibrate.update(states, names, n);
        own_.calibrate.setState(started ? IPS_BUSY : IPS_ALERT);
        own_.calibrate.apply();
        return true;
    }
    if (own_.unit.isNameMatch(name)) {
        own_.unit.update(states, names, n);
        own_.unit.setState(own_.unit.findOnSwitchIndex() >= 0 ? IPS_OK : IPS_ALERT);
        own_.unit.apply();
        keepInConfig(own_.unit.getName());
        showStepSize();
        return true;
    }
    if (own_.led.isNameMatch(name)) {
        own_.led.update(states, names, n);
        const int on = own_.led.findOnSwitchIndex();
        own_.led.setState(on >= 0 && core().setLed(kLeds[on]) ? IPS_OK : IPS_ALERT);
        own_.led.apply();
        return true;
    }
    if (own_.pwm.isNameMatch(name)) {
        own_.pwm.update(states, names, n);
        const int on = own_.pwm.findOnSwitchIndex();
        own_.pwm.setState(on >= 0 && core().setPwmFrequency(kFrequencies[on]) ? IPS_OK : IPS_ALERT);
        own_.pwm.apply();
        keepInConfig(own_.pwm.getName());
        return true;
    }
    if (own_.approach.isNameMatch(name)) {
        own_.approach.update(states, names, n);
        own_.approach.setState(IPS_OK);
        own_.approach.apply();
        keepInConfig(own_.approach.getName());
        return true;
    }
    return false;
}

bool NelvarisFocuser::handleOwnNumber(const char *name, double values[], char *names[], int n)
{
    if (own_.model.isNameMatch(name)) {
        const focuser::MotionModel before = core().motionModel();
        own_.model.update(values, names, n);
        const std::optional<focuser::MotionModel> model = indi::modelShown(own_.model);
        if (model)
            core().setMotionModel(*model);
        publishModel(); // back to the core's model when this one was not usable
        own_.model.setState(model ? IPS_OK : IPS_ALERT);
        if (model)
            own_.model.apply();
        else
            own_.model.apply("%s", "Not a usable model: every rate above 0, speeds 1..255");
        return true;
    }
    if (own_.tolerance.isNameMatch(name)) {
        own_.tolerance.update(values, names, n);
        own_.tolerance.setState(IPS_OK);
        own_.tolerance.apply();
        keepInConfig(own_.tolerance.getName());
        return true;
    }
    if (own_.zero.isNameMatch(name)) {
        own_.zero.update(values, names, n);
        scale_.setZeroReading(own_.zero[0].getValue());
        own_.zero.setState(IPS_OK);
        own_.zero.apply();
        keepInConfig(own_.zero.getName());
        showPosition(focuser::settledPosition(core().status()), FocusAbsPosNP.s);
        return true;
    }
    return false;
}

// What the properties hold, handed to the core when it opens; the
// configuration that libindi loads next comes through the handlers above.
void NelvarisFocuser::applyDeviceSettings()
{
    // The latest calibration of this focuser, whichever program made it;
    // else the one the properties keep.
    if (const auto shared = recorder_.sharedModel(libraryInUse_, core().positionerSettings()))
        core().setMotionModel(*shared);
    else if (const std::optional<focuser::MotionModel> model = indi::modelShown(own_.model))
        core().setMotionModel(*model);
    const int frequency = own_.pwm.findOnSwitchIndex();
    if (frequency >= 0)
        core().setPwmFrequency(kFrequencies[frequency]);
    scale_.setZeroReading(own_.zero[0].getValue());
    scale_.setReversed(FocusReverseS[INDI_ENABLED].s == ISS_ON);
    showStepSize();
    const focuser::PositionerSettings settings = core().positionerSettings();
    indi::showModel(own_.model, core().motionModel(), settings.fastSpeed, settings.fineSpeed);
}

// Shows the core's model (calibrations and moves change it) and keeps it in
// the configuration when it changed.
void NelvarisFocuser::publishModel()
{
    const focuser::PositionerSettings settings = core().positionerSettings();
    std::vector<double> before;
    for (const auto &member : own_.model)
        before.push_back(member.getValue());
    indi::showModel(own_.model, core().motionModel(), settings.fastSpeed, settings.fineSpeed);
    bool changed = false;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed = changed || own_.model[i].getValue() != before[i];
    if (!changed)
        return;
    own_.model.setState(IPS_OK);
    own_.model.apply();
    keepInConfig(own_.model.getName());
}
