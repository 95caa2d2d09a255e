// The plumbing of the core's operations: start, wait with events running,
// the reports on the way and the model they leave.
#include "window/positioning/Positioning.h"

#include "window/form/Events.h"
#include "window/readout/Readout.h"

#include <QLabel>
#include <QSlider>

#include <utility>

std::optional<focuser::Result> Positioning::runOperation(bool started)
{
    if (!started)
        return std::nullopt;
    // A stop from before the operation is no stop of it.
    form_.state.StopRequested = false;
    ended_.reset();
    bool stopSent = false;
    while (!ended_) {
        WaitForEvents();
        if (form_.state.StopRequested && !stopSent) {
            form_.zelcor.stopOperation();
            stopSent = true;
        }
    }
    return std::exchange(ended_, std::nullopt);
}

void Positioning::operationEnded(const focuser::Result &result, const focuser::MotionModel &model)
{
    adoptModel(model);
    ended_ = result;
}

void Positioning::operationProgress(const focuser::Progress &progress)
{
    if (progress.position)
        showPosition(*progress.position);
    if (calibrating_ && progress.operation == focuser::Operation::Calibration) {
        showCalibrationStep(progress.pass);
        return;
    }
    // The title names the pass under way: the one after the pass reported.
    if (target_)
        showProgress(progress.pass + 1, *target_, progress.position);
}

void Positioning::runReading(double reading)
{
    showPosition(reading);
    // The distance to go follows every reading of the pass under way.
    if (target_)
        showProgress(pass_, *target_, reading);
    if (calibrating_)
        form_.status.show(calibrationStatus_);
}

void Positioning::showFreshReading()
{
    // A sample at rest; a focuser that gives none keeps the last one shown.
    if (const std::optional<double> position = form_.zelcor.samplePosition())
        showPosition(*position);
}

void Positioning::showPosition(double position)
{
    // The sample's position as the micrometer would print it.
    const QString text = QString::number(position, 'f', 4);
    readout_.show(Reading::read(text.toFloat(), text, sampleSource()));
}

plot::Source Positioning::sampleSource() const
{
    return calibrating_ ? plot::Source::Calibration : plot::Source::GoTo;
}

void Positioning::sendSpeed(std::int16_t speed)
{
    form_.state.ZelcorConnected = form_.zelcor.Zelcor_FocuserSpeed(speed);
}

void Positioning::restoreSliderSpeed()
{
    // The slider runs from 0 to 255, so its value always fits.
    sendSpeed(std::int16_t(form_.ui.sldSpeed->value()));
}
