#include "adapter/LibraryLocation.h"

#include "adapter/ZelcorApi.h"

#include <QDir>
#include <QFileInfo>

QString adapterLibraryFileName()
{
#if defined(_WIN32)
    return QStringLiteral("%1.dll").arg(QLatin1String(kZelcorLibraryBaseName));
#elif defined(__APPLE__)
    return QStringLiteral("lib%1.dylib").arg(QLatin1String(kZelcorLibraryBaseName));
#else
    return QStringLiteral("lib%1.so").arg(QLatin1String(kZelcorLibraryBaseName));
#endif
}

QString adapterLibraryPath(const LibraryChoice &choice, const QString &executableDir)
{
    if (!choice.adapterPath.isEmpty())
        return QFileInfo(choice.adapterPath).absoluteFilePath();
    const QDir here(executableDir);
    if (choice.simulate)
        return here.absoluteFilePath(QStringLiteral(SIMULATOR_FILE_NAME));
    const QString beside = here.absoluteFilePath(adapterLibraryFileName());
    if (QFileInfo::exists(beside))
        return beside;
    // A bare file name makes the dynamic loader search the system's library
    // path only, never the current directory.
    return adapterLibraryFileName();
}
