/*
 * Converts a motion model to and from text lines, one line per speed. speedText writes the speed,
 * then the forward and then the reverse rate, dead, slack and coast times. speedFromText reads
 * exactly nine numbers back, and modelFromTexts rejects the whole model if any line fails.
 */
#include "focuser/ModelText.h"

#include <QLocale>

#include <cmath>

namespace focuser {

QString speedText(const SpeedModel &speed)
{
    QStringList numbers{QString::number(speed.speed)};
    for (const Motion &m : {speed.forward, speed.reverse}) {
        for (double n : {m.ratePerMs, m.deadMs, m.slackMs, m.coastMs})
            numbers.append(QString::number(n, 'g', QLocale::FloatingPointShortest));
    }
    return numbers.join(u' ');
}

std::optional<SpeedModel> speedFromText(const QString &text)
{
    const QStringList numbers = text.split(u' ', Qt::SkipEmptyParts);
    if (numbers.size() != 9)
        return std::nullopt;
    double values[9];
    for (int i = 0; i < 9; ++i) {
        bool ok = false;
        values[i] = numbers[i].toDouble(&ok);
        // A single bad number rejects the whole line, whatever its position.
        if (!ok || !std::isfinite(values[i]) || values[i] < 0)
            return std::nullopt;
    }
    SpeedModel speed;
    // A fractional speed such as 100.7 is cut down to 100.
    speed.speed = static_cast<int>(values[0]);
    speed.forward = {values[1], values[2], values[3], values[4]};
    speed.reverse = {values[5], values[6], values[7], values[8]};
    if (values[0] > kFullSpeed || speed.forward.ratePerMs <= 0 || speed.reverse.ratePerMs <= 0)
        return std::nullopt;
    return speed;
}

QStringList modelTexts(const MotionModel &model)
{
    QStringList texts;
    for (const SpeedModel &speed : model.speeds)
        texts.append(speedText(speed));
    return texts;
}

MotionModel modelFromTexts(const QStringList &texts)
{
    MotionModel model;
    for (const QString &text : texts) {
        const std::optional<SpeedModel> speed = speedFromText(text);
        // The result is an empty, uncalibrated model and never a partial one.
        if (!speed)
            return {};
        model.speeds.push_back(*speed);
    }
    return model;
}

} // namespace focuser
