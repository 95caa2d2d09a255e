#include "adapter/LibraryLocation.h"

#include "adapter/ZelcorApi.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The simulated focuser lies beside the executable in the build tree, and in
// the private library folder of an installed tree, which is found relative to
// the executable so that the tree still works when moved as a whole.
QString simulatorLibraryPath(const QDir &executableDir)
{
    const QString beside = executableDir.absoluteFilePath(QStringLiteral(SIMULATOR_FILE_NAME));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(executableDir.absoluteFilePath(
        QStringLiteral(SIMULATOR_DIR_FROM_EXECUTABLE "/" SIMULATOR_FILE_NAME)));
}
} // namespace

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
        return simulatorLibraryPath(here);
    const QString beside = here.absoluteFilePath(adapterLibraryFileName());
    if (QFileInfo::exists(beside))
        return beside;
    // A bare file name makes the dynamic loader search the system's library
    // path only, never the current directory.
    return adapterLibraryFileName();
}
