// The motion model in the window: kept in the settings, and shown in the
// simple terms the settings and the calibration report have always used, a
// rate and a backlash per speed.
//
// A run of t ms travels rate * (t - dead + coast) in the core's model, so the
// backlash of the simple model (the part of a pulse that yields no travel)
// is the dead time less the coast.
#include "window/positioning/Positioning.h"

#include "focuser/ModelText.h"
#include "window/positioning/PositioningConstants.h"
#include "window/settings/TextForms.h"

#include <algorithm>

using namespace positioning;

namespace {
struct Simple {
    float rate = 0;
    std::int32_t backlash = 0;
};

std::optional<Simple> simpleOf(const focuser::MotionModel &model, int speed)
{
    const focuser::Motion *forward = model.find(speed, focuser::Direction::Forward);
    const focuser::Motion *reverse = model.find(speed, focuser::Direction::Reverse);
    if (!forward || !reverse)
        return std::nullopt;
    const std::optional<std::int32_t> backlash =
        textforms::toInt32((forward->deadMs - forward->coastMs + reverse->deadMs - reverse->coastMs) / 2);
    if (!backlash)
        return std::nullopt;
    return Simple{float((forward->ratePerMs + reverse->ratePerMs) / 2), *backlash};
}

// A calibration kept only in the simple terms: no slack or coast known. The
// rate as the decimal it was stored as (a single has no more digits), not
// the binary neighbour of it.
focuser::SpeedModel fromSimple(int speed, float rate, std::int32_t backlash)
{
    const double decimalRate = QString::number(double(rate), 'g', 7).toDouble();
    const focuser::Motion motion{decimalRate, double(std::max(backlash, 0)), 0, 0};
    return {speed, motion, motion};
}
} // namespace

void Positioning::adoptModel(const focuser::MotionModel &model)
{
    const bool changed = focuser::modelTexts(model) != focuser::modelTexts(model_);
    model_ = model;
    FormState &s = form_.state;
    const std::optional<Simple> full = simpleOf(model_, kFullSpeed);
    const std::optional<Simple> low = simpleOf(model_, kLowSpeed);
    if (full) {
        s.HiSpeed = full->rate;
        s.HSBacklash = full->backlash;
    }
    if (low) {
        s.LoSpeed = low->rate;
        s.LSBacklash = low->backlash;
    }
    s.Calibrated = calibrated();
    if (changed && modelChanged)
        modelChanged();
}

bool Positioning::calibrated() const
{
    return model_.find(kFullSpeed, focuser::Direction::Forward) && model_.find(kLowSpeed, focuser::Direction::Forward);
}

void Positioning::loadModel(const QStringList &stored)
{
    model_ = focuser::modelFromTexts(stored);
    if (calibrated())
        return;
    const FormState &s = form_.state;
    if (!s.Calibrated || !(s.HiSpeed > 0) || !(s.LoSpeed > 0))
        return;
    model_.speeds = {fromSimple(kFullSpeed, s.HiSpeed, s.HSBacklash), fromSimple(kLowSpeed, s.LoSpeed, s.LSBacklash)};
}

QStringList Positioning::modelTexts() const
{
    return focuser::modelTexts(model_);
}
