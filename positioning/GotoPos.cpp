// GotoPos: the move to the selected setpoint, on the core's positioner. The
// window reads the micrometer first (already there: "Done" at once),
// calibrates when no model is at hand, then hands the move to the core and
// shows its passes and positions as they come.
#include "positioning/Positioning.h"

#include "form/Message.h"
#include "positioning/PositioningConstants.h"
#include "settings/TextForms.h"

#include <QGroupBox>

using namespace positioning;

namespace {
const QString kDone = QStringLiteral("Done");
const QString kNotConnected = QStringLiteral("Focuser Controller is not connected!");
const QString kNotMoving = QStringLiteral("Focuser is not moving!");
const QString kStopped = QStringLiteral("Stopped");

QString gaveUpMessage()
{
    return QStringLiteral("Gave up after ") + textforms::intToText(kMaxPasses) + QStringLiteral(" tries");
}
} // namespace

void Positioning::GotoPos()
{
    // One operation at a time: a click while one runs does nothing.
    if (form_.zelcor.operationRunning())
        return;
    const float target = form_.state.SetpointPos[selectedSetpoint(form_.ui)];
    const float position = GetPos();
    if (target == position) {
        showMessage(kDone, kNelvarTitle);
        return;
    }
    if (form_.state.ZelcorConnected == 0) {
        showMessage(kNotConnected, kNelvarTitle);
        return;
    }
    // A failed calibration has said all there is to say.
    if (!calibrated() && !Calibrate())
        return;

    target_ = target;
    showProgress(1, target, position);
    const std::optional<focuser::Result> result =
        runOperation(form_.zelcor.startMoveTo(target, positionerSettings(), model_));
    target_.reset();
    if (!result) {
        clearProgress();
        return;
    }
    switch (result->outcome) {
    case focuser::Outcome::Arrived:
        // A micrometer whose readings scatter too much to resolve its last
        // digit widens what counts as there; the user is told.
        endApproach(result->message.empty() ? kDone
                                            : kDone + QStringLiteral(" (") + QString::fromStdString(result->message)
                                                  + QStringLiteral(")"));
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
    const QString toGo = position ? textforms::formatFixed4(float(target - *position)) : QStringLiteral("?");
    form_.ui.fraSP->setTitle(QStringLiteral("Setpoint: pass %1, %2 to go").arg(pass).arg(toGo));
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
