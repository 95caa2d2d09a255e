// GotoPos: the move to the selected setpoint, on the core's positioner. The
// window reads the micrometer first (already there: "Done" at once),
// calibrates when no model is at hand, then hands the move to the core and
// shows its passes and positions as they come.
#include "window/positioning/Positioning.h"

#include "window/form/Message.h"
#include "window/form/SetpointPosition.h"
#include "window/positioning/PositioningConstants.h"
#include "window/positioning/PositioningTexts.h"
#include "window/readout/Readout.h"
#include "window/settings/TextForms.h"

#include <QGroupBox>
#include <QLabel>

#include <cmath>

using namespace positioning;

namespace {
const QString kDone = QStringLiteral("Done");
const QString kNotMoving = QStringLiteral("Focuser is not moving!");

QString gaveUpMessage()
{
    return QStringLiteral("Gave up after ") + textforms::intToText(kMaxPasses) + QStringLiteral(" tries");
}

QString noPositionMessage(int setpoint)
{
    return QStringLiteral("Setpoint %1 has no position to go to.\n"
                          "Move the focuser there, click Read Focus Position, then Set.")
        .arg(setpoint);
}
QString unreadableMessage(int setpoint, float target)
{
    return QStringLiteral("Setpoint %1 (%2) lies beyond what the micrometer reads, so it cannot be gone to.\n"
                          "Move the focuser there, click Read Focus Position, then Set.")
        .arg(setpoint)
        .arg(textforms::formatFixed4(target));
}
} // namespace

void Positioning::GotoPos()
{
    // One operation at a time: a click while one runs does nothing.
    if (form_.zelcor.operationRunning())
        return;
    // A setpoint never set, or cleared, reads "Setpoint N": its position is a
    // placeholder 0, and driving there would run the focuser into its end
    // stop. One beyond what the micrometer reads (the missing-reading
    // stand-in 10000, say) was never a reading. Nothing is read, calibrated
    // or moved.
    const int setpoint = selectedSetpoint(form_.ui);
    if (!setpointHasPosition(form_.state, setpoint)) {
        showMessage(noPositionMessage(setpoint), kNelvarTitle);
        return;
    }
    const float target = form_.state.SetpointPos[setpoint];
    if (!(std::fabs(target) < kValidReadingLimit)) {
        showMessage(unreadableMessage(setpoint, target), kNelvarTitle);
        return;
    }
    const float position = GetPos();
    // Without a reading there is no distance to go: the go-to ends failed.
    if (!readout_.reading().valid) {
        showMessage(QStringLiteral("Go to failed: no reading from the micrometer"), kNelvarTitle);
        return;
    }
    if (target == position) {
        showMessage(kDone, kNelvarTitle);
        return;
    }
    if (form_.state.ZelcorConnected == 0) {
        showMessage(kNotConnected, kNelvarTitle);
        return;
    }
    // A failed calibration has said all there is to say. The user is told
    // before the first go-to spends its seconds calibrating.
    if (!calibrated()) {
        form_.ui.fraSP->setTitle(QStringLiteral("Setpoint: calibrating first, about %1 s").arg(kCalibrationSeconds));
        if (!Calibrate())
            return;
    }

    target_ = target;
    showProgress(1, target, position);
    const std::optional<focuser::Result> result =
        runOperation(form_.zelcor.startMoveTo(target, positionerSettings(), model_));
    target_.reset();
    if (!result) {
        clearProgress();
        return;
    }
    // What the box shows at the end is where the focuser is.
    showFreshReading();
    switch (result->outcome) {
    case focuser::Outcome::Arrived:
        // A micrometer whose readings scatter too much to resolve its last
        // digit widens what counts as there; the user is told.
        endApproach(result->message.empty()
                        ? kDone
                        : kDone + QStringLiteral(" (") + QString::fromStdString(result->message) + QStringLiteral(")"));
        break;
    case focuser::Outcome::GaveUp:
        endApproach(gaveUpMessage());
        break;
    case focuser::Outcome::Stalled:
        endNotMoving();
        break;
    case focuser::Outcome::Cancelled:
        showMessage(kStopped);
        endStopped();
        break;
    default:
        endApproach(QStringLiteral("Go to failed: ") + QString::fromStdString(result->message));
        break;
    }
}

void Positioning::showProgress(int pass, double target, std::optional<double> position)
{
    pass_ = pass;
    const QString toGo = position ? textforms::formatFixed4(float(target - *position)) : QStringLiteral("?");
    form_.ui.fraSP->setTitle(QStringLiteral("Setpoint: pass %1, %2 to go").arg(pass).arg(toGo));
}

void Positioning::showCalibrationStep(int run)
{
    const QString step = run == 0 ? QStringLiteral("about %1 s").arg(kCalibrationSeconds)
                                  : QStringLiteral("run %1 of about %2").arg(run).arg(kCalibrationRuns);
    // A go-to's calibration shows in the setpoint frame, where its passes
    // will; every calibration on the status line, after the reading's text.
    if (form_.ui.fraSP->title().startsWith(QStringLiteral("Setpoint: calibrating")))
        form_.ui.fraSP->setTitle(QStringLiteral("Setpoint: calibrating first, ") + step);
    calibrationStatus_ = QStringLiteral("Status: Calibrating, ") + step;
    form_.status.show(calibrationStatus_);
}

void Positioning::clearProgress()
{
    form_.ui.fraSP->setTitle(QStringLiteral("Setpoint"));
}

void Positioning::endStopped()
{
    clearProgress();
    form_.state.Continuous = false;
    restoreSliderSpeed();
}

// Here the message comes first: the user learns of a stuck focuser before
// anything else is sent.
void Positioning::endNotMoving()
{
    clearProgress();
    showMessage(kNotMoving, kNelvarTitle);
    form_.state.Continuous = false;
    restoreSliderSpeed();
}

void Positioning::endApproach(const QString &message)
{
    clearProgress();
    form_.state.Continuous = false;
    restoreSliderSpeed();
    showMessage(message, kNelvarTitle);
}
