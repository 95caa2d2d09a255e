/*
 * Handles the setpoint controls, keeping each setpoint's shown text and absolute position side by
 * side in FormState. Set and Add take the text from the position box. With the offset display on,
 * they take the position from the last reading; otherwise from that text. Clear restores the
 * defaults, and GoTo hands over to Positioning.
 */
#include "window/setpoints/Setpoints.h"

#include "window/form/Message.h"
#include "window/form/SetpointPosition.h"
#include "window/positioning/Positioning.h"
#include "window/readout/OffsetDisplay.h"
#include "window/readout/Readout.h"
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
    if (!readout_.reading().valid) {
        // An empty reading text and an empty position box mean nothing was ever read. A failed
        // reading that left an earlier value in the box counts as a failure.
        const QString why = readout_.reading().text.isEmpty() && form_.ui.txtFocusPosition->text().isEmpty()
                                ? QStringLiteral("No focus position has been read")
                                : QStringLiteral("The last reading of the focus position failed");
        showMessage(why
                        + QStringLiteral(", so setpoint %1 keeps its position.\n"
                                         "Click Read Focus Position, then Set.")
                              .arg(s),
                    kNelvarTitle);
        return;
    }
    const QString shown = form_.ui.txtFocusPosition->text();
    form_.state.SetpointText[s] = shown;
    form_.ui.txtSP->setText(shown);
    // A box without a number (nothing read yet) leaves the position alone.
    const std::optional<float> shownValue = textforms::toSingle(shown);
    if (!shownValue)
        return;
    // While the box is relative, its number is not absolute. The position is rebuilt from the
    // reading rounded to the four decimals shown, so a reading of 1.23456 stores 1.2346.
    form_.state.SetpointPos[s] = offsetDisplayOn(form_.ui) ? shownAbsolutePosition() : *shownValue;
}

float Setpoints::shownAbsolutePosition() const
{
    const float focusPos = readout_.reading().value;
    // If the formatted text does not parse back, the unrounded reading is used.
    return textforms::toSingle(textforms::formatFixed4(focusPos)).value_or(focusPos);
}

void Setpoints::rebaseStoredPositions()
{
    FormState &s = form_.state;
    for (int n = 1; n <= kSetpointCount; ++n) {
        // Only numeric texts are rebased: text 0.5000 with Offset 2.0 gives position 2.5.
        if (const auto relative = textforms::toSingle(s.SetpointText[n]))
            s.SetpointPos[n] = roundToSingle(double(*relative) + double(s.Offset));
    }
}

QString Setpoints::textToStore(int n) const
{
    const FormState &s = form_.state;
    // With the display off, or for a setpoint without a position, the text is stored verbatim.
    if (!offsetDisplayOn(form_.ui) || !setpointHasPosition(s, n))
        return s.SetpointText[n];
    return textforms::formatFixed4(shownPosition(s.SetpointPos[n], s.Offset, true));
}
