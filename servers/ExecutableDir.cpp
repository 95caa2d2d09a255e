/*
 * Finds the executable's folder through the Linux /proc/self/exe link.
 */
#include "servers/ExecutableDir.h"

#include <QFileInfo>

namespace servers {

QString executableDir()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace servers
