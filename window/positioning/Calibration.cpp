// Calibrate, on the core's calibrator, and the report of the "Calibrate"
// button.
#include "window/positioning/Positioning.h"

#include "window/form/Message.h"
#include "window/positioning/PositioningConstants.h"
#include "window/positioning/PositioningTexts.h"
#include "window/settings/TextForms.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStringList>

using namespace positioning;

namespace {
const QString kFailed = QStringLiteral("Calibration failed: ");
} // namespace

bool Positioning::Calibrate()
{
    FormState &s = form_.state;
    if (s.ZelcorConnected == 0) {
        showMessage(kNotConnected, kNelvarTitle);
        // Only the flag: the reading timer and its button stay as they are.
        s.Continuous = false;
        return false;
    }
    calibrating_ = true;
    showCalibrationStep(0);
    const std::optional<focuser::Result> result =
        runOperation(form_.zelcor.startCalibration(positionerSettings(), model_));
    clearProgress();
    // Where the focuser is now, before anything is said: the calibration's
    // last sample.
    if (result)
        showFreshReading();
    calibrating_ = false;
    if (!result)
        return false;
    switch (result->outcome) {
    case focuser::Outcome::Done:
        break;
    case focuser::Outcome::Cancelled:
        showMessage(kStopped);
        return false;
    default:
        showMessage(kFailed + QString::fromStdString(result->message), kNelvarTitle);
        return false;
    }
    restoreSliderSpeed();
    s.Continuous = false;
    return true;
}

QString Positioning::calibrationReport() const
{
    using textforms::intToText;
    using textforms::singleToText;
    const FormState &s = form_.state;
    // The stored values as they are, with units a person reads: the rate
    // also per second.
    auto rate = [](float perMs) {
        return singleToText(perMs) + QStringLiteral(" units/ms (") + QString::number(double(perMs) * 1000.0, 'f', 4)
               + QStringLiteral(" units/s)");
    };
    const QString ms = QStringLiteral(" ms");
    const QStringList lines = {
        QStringLiteral("Calibration Complete:"),
        s.Direction ? QStringLiteral("Direction = FWD") : QStringLiteral("Direction = REV"),
        QStringLiteral("Full Speed = ") + rate(s.HiSpeed),
        QStringLiteral("Full Speed Backlash = ") + intToText(s.HSBacklash) + ms,
        QStringLiteral("Low Speed = ") + rate(s.LoSpeed),
        QStringLiteral("Low Speed Backlash = ") + intToText(s.LSBacklash) + ms,
    };
    return lines.join(QStringLiteral("\r\n"));
}

void Positioning::chkShowPositioning_Click()
{
    const bool shown = form_.ui.chkShowPositioning->isChecked();
    form_.ui.cmdCalibrate->setVisible(shown);
    form_.ui.cmdGotoSP->setVisible(shown);
}

void Positioning::cmdCalibrate_Click()
{
    // One operation at a time: a click while one runs does nothing.
    if (form_.zelcor.operationRunning())
        return;
    form_.state.StopRequested = true;
    if (Calibrate())
        showMessage(calibrationReport(), kNelvarTitle);
}
