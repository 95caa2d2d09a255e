/*
 * Reflects motor starts and stops in the status line and the position frame's title. While a run
 * lasts, a timer takes a reading every kReadingMs, unless continuous reading or an operation
 * already reads. A stop that ends a run takes one last reading.
 */
#include "window/app/MotorRunShown.h"

#include "window/motor/MotorControl.h"
#include "window/positioning/Positioning.h"
#include "window/readout/Readout.h"

#include <QGroupBox>

namespace {
const QString kFocusPosition = QStringLiteral("Focus Position");

QString captionWord(focuser::Direction direction)
{
    return direction == focuser::Direction::Reverse ? QStringLiteral("forward") : QStringLiteral("reverse");
}
} // namespace

MotorRunShown::MotorRunShown(FormContext &form, Readout &readout, MotorControl &motor, Positioning &positioning,
                             QObject *parent)
    : QObject(parent), form_(form), readout_(readout), motor_(motor), positioning_(positioning)
{
    reading_.setInterval(kReadingMs);
    connect(&reading_, &QTimer::timeout, this, [this] { readOnTheWay(); });
}

QString MotorRunShown::runText(focuser::Direction direction) const
{
    QString what;
    // An operation's kind takes precedence over the motor's own run kind. An empty kind leaves
    // just "Motor: forward", with no comma.
    if (form_.zelcor.operationRunning())
        what = positioning_.calibrating() ? QStringLiteral("calibration") : QStringLiteral("go-to");
    else
        what = motor_.runKind();
    return QStringLiteral("Motor: ") + captionWord(direction)
           + (what.isEmpty() ? QString() : QStringLiteral(", ") + what);
}

void MotorRunShown::motorChanged(std::optional<focuser::Direction> running)
{
    // Read before overwriting, so only a stop that ends a run reads; a repeated stop reads
    // nothing.
    const bool wasRunning = running_.has_value();
    running_ = running;
    if (running) {
        form_.status.showMotor(runText(*running));
        form_.ui.fraFocusPos->setTitle(kFocusPosition + QStringLiteral(": motor ") + captionWord(*running));
        reading_.start();
        return;
    }
    form_.status.showMotor(QString());
    form_.ui.fraFocusPos->setTitle(kFocusPosition);
    reading_.stop();
    // Where the run left the focuser.
    if (wasRunning)
        readOnTheWay();
}

void MotorRunShown::readOnTheWay()
{
    if (form_.state.Continuous || form_.zelcor.operationRunning())
        return;
    readout_.show(readout_.takeReading(plot::Source::Continuous));
}
