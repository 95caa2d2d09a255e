// What the clients see of the focuser between commands: the position at the
// polling period (Busy while a move runs), the micrometer's text, and the end
// of a command once the core reports it.
#include "indi/NelvarisFocuser.h"

#include "indi/InputChecks.h"

void NelvarisFocuser::refresh()
{
    tellPending();
    if (!isConnected())
        return; // a result that came in as the core closed
    const focuser::Status status = core().status();
    showMotorOffRefused(status.motorOffRefused);
    if (command_ != Command::None && !status.busy && status.finishedCount > finishedBefore_) {
        finishCommand(status.last);
        return;
    }
    // While a move runs the position is the core's latest; the micrometer
    // is left to the move.
    if (status.busy) {
        showPosition(focuser::settledPosition(status), IPS_BUSY);
        return;
    }
    showMicrometer(status.rawText);
    showPosition(focuser::settledPosition(status), FocusAbsPosNP.s);
}

void NelvarisFocuser::showMotorOffRefused(bool refused)
{
    if (refused == offRefusedShown_)
        return;
    offRefusedShown_ = refused;
    if (!refused) {
        // The position's Alert said the motor ran on; it no longer does.
        if (FocusAbsPosNP.s == IPS_ALERT) {
            FocusAbsPosNP.s = IPS_OK;
            IDSetNumber(&FocusAbsPosNP, "The motor is switched off at last");
        }
        return;
    }
    const char *why = "The motor could not be switched off; the driver keeps trying";
    LOGF_ERROR("%s", why);
    for (INumberVectorProperty *command : {&FocusAbsPosNP, &FocusRelPosNP, &FocusTimerNP}) {
        if (command == &FocusAbsPosNP || command->s == IPS_BUSY) {
            command->s = IPS_ALERT;
            IDSetNumber(command, "%s", why);
        }
    }
}

// One step is the micrometer's last digit.
void NelvarisFocuser::showStepSize()
{
    constexpr double kMicronsPerUnit[] = {1000.0, 25400.0};
    const int unit = own_.unit.findOnSwitchIndex();
    own_.stepSize[0].setValue(unit >= 0 ? kMicronsPerUnit[unit] / servers::StepScale::kStepsPerUnit : 0);
    own_.stepSize.setState(unit >= 0 ? IPS_OK : IPS_ALERT);
    if (isConnected())
        own_.stepSize.apply();
}

void NelvarisFocuser::showPosition(std::optional<double> reading, IPState state, const std::string &message)
{
    const double before = FocusAbsPosN[0].value;
    if (reading)
        FocusAbsPosN[0].value = scale_.toSteps(*reading);
    if (FocusAbsPosN[0].value == before && FocusAbsPosNP.s == state && message.empty())
        return;
    FocusAbsPosNP.s = state;
    if (message.empty())
        IDSetNumber(&FocusAbsPosNP, nullptr);
    else
        IDSetNumber(&FocusAbsPosNP, "%s", message.c_str());
}

void NelvarisFocuser::showMicrometer(const std::optional<std::string> &text)
{
    if (!text)
        return;
    const std::string printable = indi::printableText(*text);
    if (printable == own_.micrometer[0].getText())
        return;
    own_.micrometer[0].setText(printable);
    own_.micrometer.setState(IPS_OK);
    own_.micrometer.apply();
}

// Told at the next refresh: the core wakes the loop as the calibration that
// brings a warning ends.
void NelvarisFocuser::tell(const std::string &line)
{
    const std::lock_guard lock(toldMutex_);
    toTell_.push_back(line);
}

void NelvarisFocuser::tellPending()
{
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(toldMutex_);
        lines.swap(toTell_);
    }
    for (const std::string &line : lines)
        LOGF_WARN("%s", line.c_str());
}
