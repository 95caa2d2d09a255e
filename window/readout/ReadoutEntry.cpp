#include "window/readout/ReadoutEntry.h"

#include "window/readout/OffsetDisplay.h"
#include "window/settings/TextForms.h"

#include <QLineEdit>

namespace {
void showTolerance(QLineEdit *box, float tolerance)
{
    box->setText(textforms::formatFixed4(tolerance));
}
} // namespace

void ReadoutEntry::applyPollTime()
{
    // A text that is not a number, or one beyond the 16-bit range, keeps the
    // old value; the bounds apply either way.
    std::int16_t &pollTime = form_.state.PollTime;
    if (const auto typed = textforms::textToInt16(form_.ui.txtPollTime->text()))
        pollTime = *typed;
    if (pollTime < kLowestPollTime)
        pollTime = kLowestPollTime;
    if (pollTime > kHighestPollTime)
        pollTime = kHighestPollTime;
    showPollTime();
}

void ReadoutEntry::stepPollTime(int step)
{
    // Each arrow tests only the bound it moves towards.
    int stepped = form_.state.PollTime + step;
    if (step < 0 && stepped < kLowestPollTime)
        stepped = kLowestPollTime;
    if (step > 0 && stepped > kHighestPollTime)
        stepped = kHighestPollTime;
    form_.state.PollTime = std::int16_t(stepped);
    showPollTime();
}

void ReadoutEntry::showPollTime()
{
    form_.ui.txtPollTime->setText(textforms::intToText(form_.state.PollTime));
}

void ReadoutEntry::applyTolerance(QLineEdit *box, float &tolerance)
{
    // Any number is accepted, zero and negative ones included.
    if (const auto typed = textforms::toSingle(box->text()))
        tolerance = *typed;
    showTolerance(box, tolerance);
}

void ReadoutEntry::stepTolerance(QLineEdit *box, float &tolerance, double step)
{
    // The step is added at double precision and the sum stored as single, so
    // repeated steps carry single rounding while the box shows four decimals.
    tolerance = roundToSingle(double(tolerance) + step);
    showTolerance(box, tolerance);
}

void ReadoutEntry::txtPollTime_KeyPress(int KeyAscii)
{
    if (KeyAscii == kEnterKey)
        applyPollTime();
}

void ReadoutEntry::txtPollTime_LostFocus()
{
    applyPollTime();
}

void ReadoutEntry::updPollTime_DownClick()
{
    stepPollTime(-1);
}

void ReadoutEntry::updPollTime_UpClick()
{
    stepPollTime(+1);
}

void ReadoutEntry::txtGreen_KeyPress(int KeyAscii)
{
    if (KeyAscii == kEnterKey)
        applyTolerance(form_.ui.txtGreen, form_.state.GreenTol);
}

void ReadoutEntry::txtGreen_LostFocus()
{
    applyTolerance(form_.ui.txtGreen, form_.state.GreenTol);
}

void ReadoutEntry::updGreen_DownClick()
{
    stepTolerance(form_.ui.txtGreen, form_.state.GreenTol, -kToleranceStep);
}

void ReadoutEntry::updGreen_UpClick()
{
    stepTolerance(form_.ui.txtGreen, form_.state.GreenTol, kToleranceStep);
}

void ReadoutEntry::txtYellow_KeyPress(int KeyAscii)
{
    if (KeyAscii == kEnterKey)
        applyTolerance(form_.ui.txtYellow, form_.state.YellowTol);
}

void ReadoutEntry::txtYellow_LostFocus()
{
    applyTolerance(form_.ui.txtYellow, form_.state.YellowTol);
}

void ReadoutEntry::updYellow_DownClick()
{
    stepTolerance(form_.ui.txtYellow, form_.state.YellowTol, -kToleranceStep);
}

void ReadoutEntry::updYellow_UpClick()
{
    stepTolerance(form_.ui.txtYellow, form_.state.YellowTol, kToleranceStep);
}
