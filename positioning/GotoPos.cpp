// GotoPos: the closed-loop approach to the selected setpoint. Each pass turns
// the remaining distance into a pulse with the calibrated rate and backlash,
// divides it by the pass number (so corrections shrink), nudges, settles and
// reads again, until the reading equals the setpoint exactly, the focuser is
// found not to move, or the pass limit is reached.
#include "positioning/Positioning.h"

#include "form/Message.h"
#include "positioning/PositioningConstants.h"
#include "settings/TextForms.h"

#include <QGroupBox>

#include <cmath>

using namespace positioning;

namespace {
const QString kDone = QStringLiteral("Done");
const QString kNotConnected = QStringLiteral("Focuser Controller is not connected!");
const QString kNotMoving = QStringLiteral("Focuser is not moving!");

QString gaveUpMessage()
{
    return QStringLiteral("Gave up after ") + textforms::intToText(kMaxPasses) + QStringLiteral(" tries");
}
} // namespace

// The pulse of one pass; low-speed passes send their speed first. Nothing
// when the move time or the pulse does not fit in 32 bits (a tiny rate and a
// long way, say after a failed reading): such a pass is treated like a pulse
// beyond the longest, which Nudge refuses, and the reading stays as it was.
std::optional<std::int32_t> Positioning::nudgeTimeFor(std::int16_t pass, float target, float position)
{
    const FormState &s = form_.state;
    const bool lowSpeed = pass >= kFirstLowSpeedPass;
    if (lowSpeed)
        sendSpeed(kLowSpeed);
    const double rate = lowSpeed ? s.LoSpeed : s.HiSpeed;
    const double backlash = lowSpeed ? s.LSBacklash : s.HSBacklash;
    const double distance = std::fabs(double(target) - double(position));
    const std::optional<std::int32_t> moveTime = textforms::toInt32(distance / rate + backlash);
    if (!moveTime)
        return std::nullopt;
    return textforms::toInt32(double(*moveTime) / pass);
}

// The early ends, which leave the motor speed alone: already there, not
// connected, or a calibration that was needed and failed.
bool Positioning::readyForApproach(float target, float position)
{
    const FormState &s = form_.state;
    if (target == position) {
        showMessage(kDone, kNelvarTitle);
        return false;
    }
    if (s.ZelcorConnected == 0) {
        showMessage(kNotConnected, kNelvarTitle);
        return false;
    }
    // A failed calibration has said all there is to say. After a successful
    // one the first pass still starts from the reading taken before it.
    if (s.HiSpeed == 0 || s.LoSpeed == 0 || !s.Calibrated)
        return Calibrate();
    return true;
}

void Positioning::GotoPos()
{
    const float target = form_.state.SetpointPos[selectedSetpoint(form_.ui)];
    float position = GetPos();
    if (!readyForApproach(target, position))
        return;

    // A stop from before the approach is no stop of it.
    form_.state.StopRequested = false;
    sendSpeed(kFullSpeed);
    std::int16_t pass = 0;
    std::int16_t unchangedPasses = 0;
    bool arrived = false;
    do {
        ++pass;
        showProgress(pass, target, position);
        // The adapter's forward direction moves the reading up.
        const bool Dir = float(double(target) - double(position)) > 0;
        if (const std::optional<std::int32_t> NudgeTime = nudgeTimeFor(pass, target, position))
            Nudge(Dir, *NudgeTime);
        // Motor Stop, during the pulse or the reading that follows, ends the
        // approach: no further pulse is sent.
        if (form_.state.StopRequested) {
            endStopped();
            return;
        }
        SettlePause();
        const float previous = position;
        position = GetPos();
        if (form_.state.StopRequested) {
            endStopped();
            return;
        }
        if (position == previous && pass <= kLastWatchedPass) {
            ++unchangedPasses;
            if (unchangedPasses > kMaxUnchangedPasses) {
                endNotMoving();
                return;
            }
        }
        arrived = target == position;
    } while (!arrived && pass < kMaxPasses);

    endApproach(arrived ? kDone : gaveUpMessage());
}

void Positioning::showProgress(std::int16_t pass, float target, float position)
{
    form_.ui.fraSP->setTitle(QStringLiteral("Setpoint: pass %1, %2 to go")
                                 .arg(pass)
                                 .arg(textforms::formatFixed4(float(double(target) - double(position)))));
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
