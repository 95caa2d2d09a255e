#include "window/setpoints/Setpoints.h"

#include "window/positioning/Positioning.h"
#include "window/readout/OffsetDisplay.h"
#include "window/settings/Keys.h"
#include "window/settings/TextForms.h"

#include <QLineEdit>

void Setpoints::cboSP_Click()
{
    // The box keeps its colour until the next reading.
    const int s = selectedSetpoint(form_.ui);
    form_.ui.txtSP->setText(form_.state.SetpointText[s]);
    form_.ui.txtSPNote->setText(form_.state.SetpointNote[s]);
}

void Setpoints::cmdSetSP_Click()
{
    setFromReading();
}

void Setpoints::cmdAddSP_Click()
{
    form_.state.SetpointNote[selectedSetpoint(form_.ui)] = form_.ui.txtSPNote->text();
    setFromReading();
}

void Setpoints::cmdClearSP_Click()
{
    const int s = selectedSetpoint(form_.ui);
    form_.state.SetpointNote[s] = keys::defaultNoteText(s);
    form_.state.SetpointText[s] = keys::defaultSetpointText(s);
    form_.state.SetpointPos[s] = 0;
    // The note box and the default text show from the next selection on.
    form_.ui.txtSP->setText(QStringLiteral("0"));
}

void Setpoints::cmdGotoSP_Click()
{
    positioning_.GotoPos();
}

void Setpoints::setFromReading()
{
    const int s = selectedSetpoint(form_.ui);
    const QString shown = form_.ui.txtFocusPosition->text();
    form_.state.SetpointText[s] = shown;
    form_.ui.txtSP->setText(shown);
    // A box without a number (nothing read yet) leaves the position alone.
    const std::optional<float> shownValue = textforms::toSingle(shown);
    if (!shownValue)
        return;
    form_.state.SetpointPos[s] = offsetDisplayOn(form_.ui) ? shownAbsolutePosition() : *shownValue;
}

float Setpoints::shownAbsolutePosition() const
{
    const float focusPos = form_.state.FocusPos;
    return textforms::toSingle(textforms::formatFixed4(focusPos)).value_or(focusPos);
}

void Setpoints::rebaseStoredPositions()
{
    FormState &s = form_.state;
    for (int n = 1; n <= kSetpointCount; ++n) {
        if (const auto relative = textforms::toSingle(s.SetpointText[n]))
            s.SetpointPos[n] = roundToSingle(double(*relative) + double(s.Offset));
    }
}

QString Setpoints::textToStore(int n) const
{
    const FormState &s = form_.state;
    if (!offsetDisplayOn(form_.ui) || !textforms::toSingle(s.SetpointText[n]))
        return s.SetpointText[n];
    return textforms::formatFixed4(shownPosition(s.SetpointPos[n], s.Offset, true));
}
