// What the clients see of the focuser between commands: the position at the
// polling period (Busy while a move runs), the micrometer's text, and the end
// of a command once the core reports it.
#include "indi/NelvarisFocuser.h"

#include "focuser/MicReading.h"

void NelvarisFocuser::refresh()
{
    if (!isConnected())
        return; // a result that came in as the core closed
    const focuser::Status status = core().status();
    if (command_ != Command::None && !status.busy && status.finishedCount > finishedBefore_) {
        finishCommand(status.last);
        return;
    }
    if (status.busy) {
        // One reading on the way: the focuser moves, so several would not agree.
        const std::optional<std::string> text = core().readRawText();
        showMicrometer(text);
        const std::optional<double> reading = text ? focuser::parseReading(*text) : std::nullopt;
        showPosition(reading ? reading : status.position, IPS_BUSY);
        return;
    }
    showMicrometer(core().readRawText());
    showPosition(core().readPosition(), FocusAbsPosNP.s);
}

std::optional<double> NelvarisFocuser::readingNow()
{
    const focuser::Status status = core().status();
    if (!status.busy) {
        if (const std::optional<double> reading = core().readPosition())
            return reading;
    }
    return status.position;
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
    if (!text || *text == own_.micrometer[0].getText())
        return;
    own_.micrometer[0].setText(*text);
    own_.micrometer.setState(IPS_OK);
    own_.micrometer.apply();
}
