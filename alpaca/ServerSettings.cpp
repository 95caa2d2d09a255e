#include "alpaca/ServerSettings.h"

#include "focuser/ModelText.h"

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
    return focuser::modelFromTexts(store().value(kModel).toStringList());
}

void saveMotionModel(const focuser::MotionModel &model)
{
    QSettings s = store();
    s.setValue(kModel, focuser::modelTexts(model));
    s.sync();
}

} // namespace alpaca
