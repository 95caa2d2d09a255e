// What the driver refuses before anything starts, and how it says so: numbers
// that are not finite or lie outside their range, commands while a move runs,
// a maximum below where the focuser stands; and the ranges that follow the
// maximum.
#include "indi/NelvarisFocuser.h"

#include "indi/InputChecks.h"

#include <cstring>

namespace {
// The commands that start a run of the motor or change what the positions
// mean: none of them can be taken while a move runs.
const char *const kRefusedWhileBusy[] = {"ABS_FOCUS_POSITION",   "REL_FOCUS_POSITION", "FOCUS_TIMER", "FOCUS_SYNC",
                                         "FOCUS_REVERSE_MOTION", "CALIBRATE",          "Goto",        "STEP_ZERO",
                                         "MOTION_MODEL"};

std::string steps(double value)
{
    return std::to_string(std::lround(value));
}
} // namespace

bool NelvarisFocuser::refusedNumbers(const char *name, double values[], char *names[], int n)
{
    const INDI::PropertyNumber property = getNumber(name);
    if (!property.isValid())
        return false;
    const std::optional<std::string> why = indi::whyNumbersRefused(property, values, names, n);
    if (!why)
        return false;
    if (fromConfigFile()) {
        // The stored value is no use: the property keeps what it had, which
        // on the first connection is its default.
        LOGF_WARN("Ignored the stored %s: %s", name, why->c_str());
        return true;
    }
    refuse(property, "Refused: " + *why);
    return true;
}

bool NelvarisFocuser::refusedWhileBusy(const char *name)
{
    const focuser::Status status = core().status();
    if (!status.busy || !isConnected())
        return false;
    for (const char *refused : kRefusedWhileBusy) {
        if (std::strcmp(name, refused) != 0)
            continue;
        const char *running = status.operation == focuser::Operation::Calibration ? "calibrating" : "moving";
        refuse(getProperty(name), std::string("Refused: the focuser is busy ") + running + "; abort first");
        return true;
    }
    return false;
}

bool NelvarisFocuser::refusedRelativeEnd(double steps)
{
    const std::optional<double> from = positionSteps();
    if (!from)
        return false; // the move itself says there is no position
    const double end = *from + (FocusMotionS[FOCUS_OUTWARD].s == ISS_ON ? steps : -steps);
    const double maximum = FocusMaxPosN[0].value;
    if (end >= 0 && end <= maximum)
        return false;
    refuse(getProperty(FocusRelPosNP.name), "Refused: the move would end at " + std::to_string(std::lround(end))
                                                + ", outside 0.." + std::to_string(std::lround(maximum)));
    return true;
}

bool NelvarisFocuser::refusedMaximum(double maximum)
{
    if (fromConfigFile())
        return false; // the zero that gives the position its number comes later
    const std::optional<double> position = positionSteps();
    if (!position || *position <= maximum)
        return false;
    refuse(getProperty(FocusMaxPosNP.name), "Refused: the focuser stands at " + steps(*position)
                                                + ", beyond a maximum of " + steps(maximum) + "; move it in first");
    return true;
}

void NelvarisFocuser::refuse(INDI::Property property, const std::string &why)
{
    // The property of the command under way keeps showing it: a client
    // waiting for that command's end must not take this for it.
    if (property.getState() == IPS_BUSY) {
        LOGF_WARN("%s (%s)", why.c_str(), property.getName());
        return;
    }
    property.setState(IPS_ALERT);
    property.apply("%s", why.c_str());
}

void NelvarisFocuser::applyLimits()
{
    const double maximum = FocusMaxPosN[0].value;
    for (INumberVectorProperty *limited : {&FocusAbsPosNP, &FocusSyncNP, &FocusRelPosNP, &PresetNP}) {
        for (int i = 0; i < limited->nnp; ++i) {
            limited->np[i].min = 0;
            limited->np[i].max = maximum;
        }
        if (isConnected())
            IUUpdateMinMax(limited);
    }
}

// Where the focuser stands in steps, from the last validated reading.
std::optional<double> NelvarisFocuser::positionSteps()
{
    const std::optional<double> reading = focuser::settledPosition(core().status());
    return reading ? std::optional<double>(scale_.toSteps(*reading)) : std::nullopt;
}
