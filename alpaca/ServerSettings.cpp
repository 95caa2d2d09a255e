#include "alpaca/ServerSettings.h"

#include <QSettings>
#include <QStringList>
#include <QUuid>

#include <cmath>

namespace alpaca {

namespace {
// Organisation and application names of their own: the window keeps its
// settings under another.
QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("nelvaris-alpaca"),
                     QStringLiteral("server"));
}

const QString kZero = QStringLiteral("focuser/zeroReading");
const QString kMax = QStringLiteral("focuser/maxSteps");
const QString kApproach = QStringLiteral("focuser/approachFrom");
const QString kTolerance = QStringLiteral("focuser/toleranceSteps");
const QString kMicrons = QStringLiteral("focuser/micronsPerUnit");
const QString kSimulate = QStringLiteral("adapter/simulate");
const QString kUniqueId = QStringLiteral("device/uniqueId");
const QString kModel = QStringLiteral("calibration/model");

// One speed as "speed rate dead slack coast rate dead slack coast".
QString speedText(const focuser::SpeedModel &speed)
{
    QStringList numbers{QString::number(speed.speed)};
    for (const focuser::Motion &m : {speed.forward, speed.reverse}) {
        for (double n : {m.ratePerMs, m.deadMs, m.slackMs, m.coastMs})
            numbers.append(QString::number(n, 'g', 17));
    }
    return numbers.join(u' ');
}

std::optional<focuser::SpeedModel> speedFromText(const QString &text)
{
    const QStringList numbers = text.split(u' ', Qt::SkipEmptyParts);
    if (numbers.size() != 9)
        return std::nullopt;
    double values[9];
    for (int i = 0; i < 9; ++i) {
        bool ok = false;
        values[i] = numbers[i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]) || values[i] < 0)
            return std::nullopt;
    }
    focuser::SpeedModel speed;
    speed.speed = static_cast<int>(values[0]);
    speed.forward = {values[1], values[2], values[3], values[4]};
    speed.reverse = {values[5], values[6], values[7], values[8]};
    if (speed.speed < 0 || speed.speed > 255 || speed.forward.ratePerMs <= 0 || speed.reverse.ratePerMs <= 0)
        return std::nullopt;
    return speed;
}
} // namespace

QString ServerSettings::problem() const
{
    if (!std::isfinite(zeroReading) || zeroReading < -100 || zeroReading > 100)
        return QStringLiteral("the zero reading must lie within -100..100 units");
    if (maxSteps < 1)
        return QStringLiteral("the maximum must be at least 1 step");
    if (toleranceSteps < 1 || toleranceSteps > 1000)
        return QStringLiteral("the tolerance must lie within 1..1000 steps");
    if (!std::isfinite(micronsPerUnit) || micronsPerUnit <= 0 || micronsPerUnit > 100000)
        return QStringLiteral("the micrometer's unit must lie within 0..100000 microns");
    return {};
}

ServerSettings loadSettings()
{
    QSettings s = store();
    ServerSettings defaults;
    ServerSettings kept;
    kept.zeroReading = s.value(kZero, defaults.zeroReading).toDouble();
    kept.maxSteps = s.value(kMax, defaults.maxSteps).toInt();
    kept.approachFrom = s.value(kApproach).toString() == QLatin1String("above") ? focuser::Side::Above
                                                                                 : focuser::Side::Below;
    kept.toleranceSteps = s.value(kTolerance, defaults.toleranceSteps).toInt();
    kept.micronsPerUnit = s.value(kMicrons, defaults.micronsPerUnit).toDouble();
    kept.simulate = s.value(kSimulate, false).toBool();
    if (!kept.problem().isEmpty())
        kept = defaults;
    kept.uniqueId = s.value(kUniqueId).toString();
    if (QUuid::fromString(kept.uniqueId).isNull()) {
        kept.uniqueId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        s.setValue(kUniqueId, kept.uniqueId);
    }
    return kept;
}

void saveSettings(const ServerSettings &settings)
{
    QSettings s = store();
    s.setValue(kZero, settings.zeroReading);
    s.setValue(kMax, settings.maxSteps);
    s.setValue(kApproach, settings.approachFrom == focuser::Side::Above ? "above" : "below");
    s.setValue(kTolerance, settings.toleranceSteps);
    s.setValue(kMicrons, settings.micronsPerUnit);
    s.setValue(kSimulate, settings.simulate);
    s.sync();
}

focuser::MotionModel loadMotionModel()
{
    focuser::MotionModel model;
    for (const QString &text : store().value(kModel).toStringList()) {
        const std::optional<focuser::SpeedModel> speed = speedFromText(text);
        if (!speed)
            return {};
        model.speeds.push_back(*speed);
    }
    return model;
}

void saveMotionModel(const focuser::MotionModel &model)
{
    QStringList speeds;
    for (const focuser::SpeedModel &speed : model.speeds)
        speeds.append(speedText(speed));
    QSettings s = store();
    s.setValue(kModel, speeds);
    s.sync();
}

} // namespace alpaca
