/*
 * Turns the lock's refusal reason into a sentence, with its first letter upper-cased and a full
 * stop added.
 */
#include "window/form/AdapterLockText.h"

std::optional<QString> takeAdapterLock(focuser::DirectControl &adapter)
{
    const std::optional<std::string> why = adapter.takeLock();
    if (!why)
        return std::nullopt;
    QString text = QString::fromStdString(*why);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}
