// The motion model as text, for the programs that keep it in their settings:
// one speed as "speed rate dead slack coast rate dead slack coast" (forward
// first, numbers in the C locale), so that a restart needs no new
// calibration.
#pragma once

#include "focuser/FocuserTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace focuser {

QString speedText(const SpeedModel &speed);
// Nothing for a text that is not one speed: a count other than nine, a number
// that is not finite or is negative, a speed outside 0..255 or a rate of 0.
std::optional<SpeedModel> speedFromText(const QString &text);

QStringList modelTexts(const MotionModel &model);
// An empty (uncalibrated) model when any speed's text is bad.
MotionModel modelFromTexts(const QStringList &texts);

} // namespace focuser
