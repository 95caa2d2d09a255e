// Calibrate, on the core's calibrator, and the report of the "Calibrate"
// button.
#include "positioning/Positioning.h"

#include "form/Message.h"
#include "positioning/PositioningConstants.h"
#include "settings/TextForms.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStringList>

using namespace positioning;

namespace {
const QString kNotConnected = QStringLiteral("Focuser Controller is not connected!");
const QString kStopped = QStringLiteral("Stopped");
const QString kFailed = QStringLiteral("Calibration failed: ");
} // namespace

// Refused with a message while ZelcorConnected is 0. Otherwise runOperation runs the core's
// calibration with the current positioner settings and model_. No result at all returns false
// without a message. Cancelled says "Stopped". Any outcome other than Done or Cancelled shows the
// core's message.
bool Positioning::Calibrate()
{
    FormState &s = form_.state;
    if (s.ZelcorConnected == 0) {
        showMessage(kNotConnected, kNelvarTitle);
        // Only the flag: the reading timer and its button stay as they are.
        s.Continuous = false;
        return false;
    }
    const std::optional<focuser::Result> result =
        runOperation(form_.zelcor.startCalibration(positionerSettings(), model_));
    if (!result)
        return false;
    switch (result->outcome) {
    case focuser::Outcome::Done:
        break;
    case focuser::Outcome::Cancelled:
        showMessage(kStopped);
        return false;
    // Every outcome other than Done and Cancelled ends up here.
    default:
        showMessage(kFailed + QString::fromStdString(result->message), kNelvarTitle);
        return false;
    }
    // Only a Done calibration reaches this: the slider's speed is sent again and Continuous
    // cleared.
    restoreSliderSpeed();
    s.Continuous = false;
    return true;
}

// Builds six lines: a heading, the direction (FWD when Direction is true, else REV), then the
// full-speed and low-speed rates and backlashes from the form state.
QString Positioning::calibrationReport() const
{
    using textforms::intToText;
    using textforms::singleToText;
    const FormState &s = form_.state;
    const QStringList lines = {
        QStringLiteral("Calibration Complete:"),
        s.Direction ? QStringLiteral("Direction = FWD") : QStringLiteral("Direction = REV"),
        QStringLiteral("Full Speed = ") + singleToText(s.HiSpeed),
        QStringLiteral("Full Speed Backlash = ") + intToText(s.HSBacklash),
        QStringLiteral("Low Speed = ") + singleToText(s.LoSpeed),
        QStringLiteral("Low Speed Backlash = ") + intToText(s.LSBacklash),
    };
    // CR LF between lines, none after the last.
    return lines.join(QStringLiteral("\r\n"));
}

void Positioning::chkShowPositioning_Click()
{
    // Both buttons follow the checkbox together.
    const bool shown = form_.ui.chkShowPositioning->isChecked();
    form_.ui.cmdCalibrate->setVisible(shown);
    form_.ui.cmdGotoSP->setVisible(shown);
}

// The results are shown only when Calibrate returns true; its failures have shown their own
// message, or none when runOperation gave no result.
void Positioning::cmdCalibrate_Click()
{
    // One operation at a time: a click while one runs does nothing.
    if (form_.zelcor.operationRunning())
        return;
    // Set before Calibrate runs.
    form_.state.StopRequested = true;
    if (Calibrate())
        showMessage(calibrationReport(), kNelvarTitle);
}
