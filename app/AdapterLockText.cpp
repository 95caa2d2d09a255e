/*
 * Takes the lock; nothing on success, else its reason as a capitalised sentence ending in a full
 * stop.
 */
#include "app/AdapterLockText.h"

std::optional<QString> takeAdapterLock(focuser::AdapterLock &lock)
{
    std::string why;
    if (lock.acquire(why))
        return std::nullopt;
    QString text = QString::fromStdString(why);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}
