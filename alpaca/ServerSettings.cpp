/*
 * Keeps the server's settings in an INI file through QSettings. loadSettings reads each number
 * through storedNumber, which checks it against the ranges ServerSettings declares and reports and
 * replaces a bad one. saveSettings and saveMotionModel write values back and return written's
 * account of any failure. Each function opens its own QSettings from store(), so calls share
 * nothing but the file.
 */
#include "alpaca/ServerSettings.h"

#include "focuser/ModelText.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QUuid>

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace alpaca {

namespace {
// Organisation and application names of their own: the window keeps its
// settings under another.
QSettings store()
{
    // Returned as a prvalue, so C++17 elision builds it straight in the caller's variable;
    // QSettings is a QObject and cannot be copied.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("nelvaris-alpaca"),
                     QStringLiteral("server"));
}

// The keys, as group/name: saveSettings writes the first six, loadSettings writes kUniqueId and
// saveMotionModel writes kModel.
const QString kZero = QStringLiteral("focuser/zeroReading");
const QString kMax = QStringLiteral("focuser/maxSteps");
const QString kApproach = QStringLiteral("focuser/approachFrom");
const QString kTolerance = QStringLiteral("focuser/toleranceSteps");
const QString kMicrons = QStringLiteral("focuser/micronsPerUnit");
const QString kSimulate = QStringLiteral("adapter/simulate");
const QString kUniqueId = QStringLiteral("device/uniqueId");
const QString kModel = QStringLiteral("calibration/model");
} // namespace

namespace {
// Both ends are inclusive: for {1, 1000} the values 1 and 1000 pass, while 0.5 and NaN do not.
bool within(double value, const double (&range)[2])
{
    return std::isfinite(value) && value >= range[0] && value <= range[1];
}

QString rangeText(const double (&range)[2])
{
    // Ten significant digits keep the bounds out of exponent form: {1, 10000000} gives
    // "1..10000000".
    return QStringLiteral("%1..%2").arg(range[0], 0, 'g', 10).arg(range[1], 0, 'g', 10);
}

// The number kept under `key`, or `fallback` when there is none; one that is
// not a number, not whole where it must be or outside its range is reported
// and `fallback` taken.
double storedNumber(const QSettings &s, const QString &key, const double (&range)[2], bool whole, double fallback)
{
    if (!s.contains(key))
        return fallback;
    // Read as text rather than as a number, so that the report can quote what the file holds, cut
    // to 40 characters.
    const QString text = s.value(key).toString();
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // For a whole field, "2.5" lies within range but fails the floor test, so the fallback is
    // taken.
    if (ok && within(value, range) && (!whole || value == std::floor(value)))
        return value;
    std::fprintf(stderr, "nelvaris-alpaca: %s: %s=%s is not %s within %s; %s is used instead\n",
                 qPrintable(s.fileName()), qPrintable(key), qPrintable(text.left(40)),
                 whole ? "a whole number" : "a number", qPrintable(rangeText(range)),
                 qPrintable(QString::number(fallback)));
    return fallback;
}

// Writes what was set to the disk; empty once it is there, else why not.
QString written(QSettings &s)
{
    s.sync();
    if (s.status() == QSettings::NoError)
        return {};
    const QFileInfo file(s.fileName());
    // The checks run from the most to the least specific cause; an error on a file that does not
    // exist falls through to the folder not being writable.
    QString why = QStringLiteral("the folder cannot be written to");
    if (file.isDir())
        why = QStringLiteral("it is a folder");
    else if (file.exists() && !file.isWritable())
        why = QStringLiteral("it is read-only");
    else if (s.status() == QSettings::FormatError)
        why = QStringLiteral("it is not a settings file");
    else if (file.exists())
        why = QStringLiteral("writing failed (a full disk?)");
    return QStringLiteral("%1 could not be written: %2").arg(s.fileName(), why);
}

// The same for this machine, this user and this file at every start: a
// client that keeps the device by its UniqueID finds it again even when the
// identifier could never be kept.
QString derivedUniqueId(const QString &fileName)
{
    static const QUuid kNamespace(QStringLiteral("{6c1f0d52-8e43-4b8a-9a57-2f1d3c7e9b10}"));
    // Falls back to the host name where the system offers no machine identifier.
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    // Version 5 UUIDs are name-based, so the same bytes always give the same identifier.
    const QByteArray name = machine + '/' + QByteArray::number(::getuid()) + '/' + fileName.toUtf8();
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}
} // namespace

QString ServerSettings::problem() const
{
    // Checked in this order, and only the first fault is returned; the approach side and the
    // simulate switch have nothing to check.
    if (!within(zeroReading, kZeroRange))
        return QStringLiteral("the zero reading must lie within %1 units").arg(rangeText(kZeroRange));
    if (!within(maxSteps, kMaxStepsRange))
        return QStringLiteral("the maximum must lie within %1 steps").arg(rangeText(kMaxStepsRange));
    if (!within(toleranceSteps, kToleranceRange))
        return QStringLiteral("the tolerance must lie within %1 steps").arg(rangeText(kToleranceRange));
    if (!within(micronsPerUnit, kMicronsRange))
        return QStringLiteral("the micrometer's unit must lie within %1 microns").arg(rangeText(kMicronsRange));
    return {};
}

ServerSettings loadSettings()
{
    QSettings s = store();
    ServerSettings defaults;
    ServerSettings kept;
    kept.zeroReading = storedNumber(s, kZero, ServerSettings::kZeroRange, false, defaults.zeroReading);
    kept.maxSteps = int(storedNumber(s, kMax, ServerSettings::kMaxStepsRange, true, defaults.maxSteps));
    // Any text but "above", a missing key included, gives Below.
    kept.approachFrom =
        s.value(kApproach).toString() == QLatin1String("above") ? focuser::Side::Above : focuser::Side::Below;
    kept.toleranceSteps =
        int(storedNumber(s, kTolerance, ServerSettings::kToleranceRange, true, defaults.toleranceSteps));
    kept.micronsPerUnit = storedNumber(s, kMicrons, ServerSettings::kMicronsRange, false, defaults.micronsPerUnit);
    kept.simulate = s.value(kSimulate, false).toBool();
    kept.uniqueId = s.value(kUniqueId).toString();
    // A missing or unparsable identifier is replaced and written at once; a failed write is only
    // reported, because the derived one comes out the same at the next start.
    if (QUuid::fromString(kept.uniqueId).isNull()) {
        kept.uniqueId = derivedUniqueId(s.fileName());
        s.setValue(kUniqueId, kept.uniqueId);
        if (const QString why = written(s); !why.isEmpty())
            std::fprintf(stderr, "nelvaris-alpaca: %s; the UniqueID %s is derived anew at every start\n",
                         qPrintable(why), qPrintable(kept.uniqueId));
    }
    return kept;
}

QString saveSettings(const ServerSettings &settings)
{
    QSettings s = store();
    s.setValue(kZero, settings.zeroReading);
    s.setValue(kMax, settings.maxSteps);
    s.setValue(kApproach, settings.approachFrom == focuser::Side::Above ? "above" : "below");
    s.setValue(kTolerance, settings.toleranceSteps);
    s.setValue(kMicrons, settings.micronsPerUnit);
    s.setValue(kSimulate, settings.simulate);
    // The UniqueID and the motion model are not written here; loadSettings and saveMotionModel
    // keep them.
    return written(s);
}

focuser::MotionModel loadMotionModel()
{
    // A missing key gives an empty list, which is passed on as read.
    return focuser::modelFromTexts(store().value(kModel).toStringList());
}

QString saveMotionModel(const focuser::MotionModel &model)
{
    QSettings s = store();
    s.setValue(kModel, focuser::modelTexts(model));
    return written(s);
}

} // namespace alpaca
