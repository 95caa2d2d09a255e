/*
 * Answers the three fixed Alpaca management paths with JSON bodies, and returns nothing for any
 * other path so the caller decides. The configured devices list has one entry, a focuser numbered
 * 0, whose UniqueID is whatever the caller passes.
 */
#include "alpaca/Management.h"

#include "alpaca/DeviceMembers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSysInfo>

namespace alpaca {

std::optional<Answer> managementAnswer(const QString &path, const QString &uniqueId)
{
    // Paths compare exactly, case included; a trailing slash matches none of them.
    if (path == QLatin1String("/management/apiversions"))
        return Answer::of(QJsonArray{1});
    if (path == QLatin1String("/management/v1/description")) {
        // Location is the machine's host name, read anew on each request.
        return Answer::of(QJsonObject{
            {QStringLiteral("ServerName"), QStringLiteral("Nelvaris Alpaca server")},
            {QStringLiteral("Manufacturer"), QStringLiteral("Nelvaris")},
            {QStringLiteral("ManufacturerVersion"), QStringLiteral(NELVARIS_VERSION)},
            {QStringLiteral("Location"), QSysInfo::machineHostName()},
        });
    }
    if (path == QLatin1String("/management/v1/configureddevices")) {
        return Answer::of(QJsonArray{QJsonObject{
            {QStringLiteral("DeviceName"), deviceName()},
            {QStringLiteral("DeviceType"), QStringLiteral("Focuser")},
            {QStringLiteral("DeviceNumber"), 0},
            {QStringLiteral("UniqueID"), uniqueId},
        }});
    }
    return std::nullopt;
}

} // namespace alpaca
