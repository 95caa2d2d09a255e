#include "window/readout/Readout.h"

#include "window/form/CheckValue.h"
#include "window/form/Message.h"
#include "window/form/SetpointPosition.h"
#include "window/readout/OffsetDisplay.h"
#include "window/settings/TextForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <cmath>

namespace {
const QString kReadContinuously = QStringLiteral("Read Continuously");
const QString kStopReadout = QStringLiteral("Stop Readout");
const QString kNoData = QStringLiteral("Not receiving data from focus indicator!");
const QString kStatusPrefix = QStringLiteral("Status: Received from Readout: ");

struct BandColours {
    QColor fill;
    QColor text; // invalid: the palette's own text colour
};

// By day the bands are pure green and pure yellow. At night they are two
// clearly different reds, so that the box keeps the observer's eyes dark
// adapted: a bright fill with black text within the green tolerance, a dark
// fill with bright text within the yellow one.
BandColours bandColours(Readout::Band band, bool night)
{
    const bool green = band == Readout::Band::Green;
    if (!night)
        return {green ? QColor(0, 255, 0) : QColor(255, 255, 0), QColor()};
    return green ? BandColours{QColor(200, 0, 0), QColor(0, 0, 0)} : BandColours{QColor(72, 0, 0), QColor(255, 0, 0)};
}

// Only the roles set here are the box's own; the rest keep following the
// palette in force.
void setBandColours(QLineEdit *box, const BandColours &colours)
{
    QPalette palette;
    palette.setColor(QPalette::Base, colours.fill);
    if (colours.text.isValid())
        palette.setColor(QPalette::Text, colours.text);
    box->setPalette(palette);
}

// The setpoint box's normal background is the window-background colour of
// the palette in force, and keeps following it when night vision changes
// the palette between readings: the box gives up its own palette.
void followPaletteBackground(QLineEdit *box)
{
    box->setPalette(QPalette());
}
} // namespace

QString Readout::ConvertByteArrayToString(const MicBuffer &ByteArray)
{
    const std::string text = micBufferText(ByteArray);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString Readout::readMicrometer()
{
    MicBuffer buffer{};
    form_.zelcor.Zelcor_MicPosition(buffer);
    return ConvertByteArrayToString(buffer);
}

Reading Readout::takeReading(plot::Source source)
{
    const QString readingText = readMicrometer();
    // The micrometer writes a point as decimal separator in every locale.
    if (const std::optional<float> value = textforms::readingToSingle(readingText))
        return Reading::read(*value, readingText, source);
    return Reading::failed(readingText, source);
}

bool Readout::show(const Reading &reading)
{
    current_ = reading;
    bool shown = false;
    if (reading.valid) {
        form_.state.FocusPos = reading.value;
        shownValue_ = reading.value;
        shown = tryShowReading(reading.text);
    }
    if (readingShown)
        readingShown(reading);
    return shown;
}

void Readout::showFailed(const Reading &reading)
{
    show(reading);
    const QString text = reading.text.isEmpty() ? QStringLiteral("nothing") : reading.text;
    form_.status.show(QStringLiteral("Status: No reading from Readout: ") + text);
    band_ = Band::None;
    showBand();
}

void Readout::cmdReadFocus_Click()
{
    if (!show(takeReading(plot::Source::Read))) {
        showMessage(kNoData, kNelvarTitle);
        return;
    }
    stopContinuous();
}

void Readout::cmdContinuous_Click()
{
    if (form_.state.Continuous) {
        stopContinuous();
        return;
    }
    form_.ui.cmdContinuous->setText(kStopReadout);
    // The period is taken now; a later change of PollTime waits for the next
    // switch-on.
    form_.ui.tmrRead->setInterval(form_.state.PollTime);
    form_.ui.tmrRead->setEnabled(true);
    form_.state.Continuous = true;
}

void Readout::tmrRead_Timer()
{
    // A failed tick is silent; the next one tries again.
    show(takeReading(plot::Source::Continuous));
}

void Readout::stopContinuous()
{
    form_.ui.cmdContinuous->setText(kReadContinuously);
    form_.ui.tmrRead->setEnabled(false);
    form_.state.Continuous = false;
}

void Readout::cmdZero_Click()
{
    // Nothing is redisplayed: the new zero shows from the next reading or
    // the next switch of the offset display. Only a position that was read
    // becomes the zero.
    if (!current_.valid) {
        showMessage(QStringLiteral("No focus position has been read, so the local zero stays as it was.\n"
                                   "Click Read Focus Position, then Set Zero."),
                    kNelvarTitle);
        return;
    }
    form_.state.Offset = current_.value;
}

void Readout::chkOffset_Click()
{
    showPosition();
    const FormState &s = form_.state;
    const bool relative = offsetDisplayOn(form_.ui);
    // A setpoint without a position keeps its "Setpoint N": a number made
    // from its placeholder 0 would read back as a place to go to.
    for (int n = 1; n <= kSetpointCount; ++n) {
        if (setpointHasPosition(s, n))
            form_.state.SetpointText[n] = textforms::formatFixed4(shownPosition(s.SetpointPos[n], s.Offset, relative));
    }
    form_.ui.txtSP->setText(s.SetpointText[selectedSetpoint(form_.ui)]);
}

bool Readout::tryShowReading(const QString &readingText)
{
    if (!showPosition() || !showProximity())
        return false;
    form_.status.show(kStatusPrefix + readingText);
    return true;
}

bool Readout::showPosition()
{
    if (!shownValue_)
        return true;
    const FormState &s = form_.state;
    const float shown = shownPosition(*shownValue_, s.Offset, offsetDisplayOn(form_.ui));
    if (!std::isfinite(shown))
        return false;
    form_.ui.txtFocusPosition->setText(textforms::formatFixed4(shown));
    return true;
}

bool Readout::showProximity()
{
    const FormState &s = form_.state;
    // The distance is always to the absolute reading, whatever is shown.
    const float setpoint = s.SetpointPos[selectedSetpoint(form_.ui)];
    const float distance = roundToSingle(std::fabs(double(setpoint) - double(s.FocusPos)));
    if (!std::isfinite(distance))
        return false;
    if (distance < s.GreenTol)
        band_ = Band::Green;
    else if (distance < s.YellowTol)
        band_ = Band::Yellow;
    else
        band_ = Band::None;
    showBand();
    return true;
}

void Readout::showBand()
{
    if (band_ == Band::None)
        followPaletteBackground(form_.ui.txtSP);
    else
        setBandColours(form_.ui.txtSP, bandColours(band_, checkValue(form_.ui.chkNightVision) == 1));
}
