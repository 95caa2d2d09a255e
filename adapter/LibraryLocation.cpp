/*
 * Works out the absolute path of the adapter library, or of the simulated focuser, for the binding
 * to load. The search follows the dynamic loader: LD_LIBRARY_PATH's entries, then the folders from
 * ld.so.conf and the files it includes, then the loader's fixed folders. Each folder is kept once,
 * in first-seen order. The same folder list feeds both the lookup and the text that tells a user
 * where the library was looked for.
 */
#include "adapter/LibraryLocation.h"

#include "adapter/AdapterLog.h"
#include "adapter/ZelcorApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace adapter {

namespace {
// The folders the dynamic loader searches last, whatever ld.so.conf says.
const QStringList kLoaderFolders = {QStringLiteral("/lib"), QStringLiteral("/usr/lib"), QStringLiteral("/lib64"),
                                    QStringLiteral("/usr/lib64")};
// ld.so.conf files include each other; a loop among them stops here.
constexpr int kMaxIncludeDepth = 8;

void appendAbsolute(QStringList &folders, const QString &folder)
{
    // cleanPath makes "/usr/lib/" and "/usr//lib" both "/usr/lib", so one folder written two ways
    // is kept once; relative entries such as "lib" are dropped.
    const QString clean = QDir::cleanPath(folder);
    if (QDir::isAbsolutePath(clean) && !folders.contains(clean))
        folders << clean;
}

void readLdSoConf(const QString &path, QStringList &folders, int depth);

// "include /etc/ld.so.conf.d/*.conf": a pattern in the file name only, as the
// system's own files use it. A relative pattern counts from the including file.
void readIncluded(const QString &pattern, const QString &includingFile, QStringList &folders, int depth)
{
    const QFileInfo info(QDir(QFileInfo(includingFile).absolutePath()), pattern);
    const QDir dir(info.absolutePath());
    const QStringList names = dir.entryList({info.fileName()}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names)
        readLdSoConf(dir.filePath(name), folders, depth + 1);
}

void readLdSoConf(const QString &path, QStringList &folders, int depth)
{
    QFile file(path);
    // Depth 0 is the top file, so it and up to eight levels of includes are read; an unreadable or
    // missing file adds nothing.
    if (depth > kMaxIncludeDepth || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Comments are cut first: "/opt/x/lib  # mine" becomes "/opt/x/lib".
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.startsWith(QLatin1String("include "))) {
            // mid(8) skips the eight characters of "include ".
            readIncluded(line.mid(8).trimmed(), path, folders, depth);
        } else if (!line.isEmpty() && !line.startsWith(QLatin1String("hwcap "))) {
            // Entries may be separated by blanks, commas or colons.
            static const QRegularExpression separators(QStringLiteral("[\\s,:]+"));
            for (const QString &folder : line.split(separators, Qt::SkipEmptyParts))
                appendAbsolute(folders, folder);
        }
    }
}

// The simulated focuser lies beside the executable in the build tree, and in
// the private library folder of an installed tree, which is found relative to
// the executable so that the tree still works when moved as a whole.
QString simulatorFile(const QDir &executableDir)
{
    const QString beside = executableDir.absoluteFilePath(QStringLiteral(SIMULATOR_FILE_NAME));
    if (QFileInfo::exists(beside))
        return beside;
    // Not checked for existence: when neither file exists, the installed-tree path is returned and
    // the binding's load then reports that there is no such file.
    return QDir::cleanPath(
        executableDir.absoluteFilePath(QStringLiteral(SIMULATOR_DIR_FROM_EXECUTABLE "/" SIMULATOR_FILE_NAME)));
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

QStringList librarySearchFolders(const QString &ldLibraryPath, const QString &ldSoConf)
{
    QStringList folders;
    // Split on ':' with empty parts skipped, so "::/opt/lib:" yields only /opt/lib.
    for (const QString &entry : ldLibraryPath.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        appendAbsolute(folders, entry);
    readLdSoConf(ldSoConf, folders, 0);
    for (const QString &folder : kLoaderFolders)
        appendAbsolute(folders, folder);
    return folders;
}

QString adapterLibraryPath(const LibraryChoice &choice, const QString &executableDir, const QString &remedies)
{
    // An explicit path is made absolute against the current directory and used whether or not the
    // file exists.
    if (!choice.adapterPath.isEmpty())
        return QFileInfo(choice.adapterPath).absoluteFilePath();
    const QDir here(executableDir);
    if (choice.simulate)
        return simulatorFile(here);
    const QString beside = here.absoluteFilePath(adapterLibraryFileName());
    if (QFileInfo::exists(beside))
        return beside;
    // The first folder holding a regular file of that name wins, in the order
    // librarySearchFolders() returns them.
    const QStringList folders = librarySearchFolders(qEnvironmentVariable("LD_LIBRARY_PATH"));
    for (const QString &folder : folders) {
        const QString candidate = QDir(folder).filePath(adapterLibraryFileName());
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    const QString whatToDo = !remedies.isEmpty()
                                 ? remedies
                                 : QStringLiteral("Give its path with --adapter, put it into one of those folders "
                                                  "(/usr/local/lib for a library of your own), or try the program "
                                                  "with --simulate.");
    // adapterSearchText() builds the folder list again from the same environment, so the message
    // names the folders the loop tried.
    qCWarning(lcAdapter).noquote() << QStringLiteral("%1 was not found: looked in %2. %3")
                                          .arg(adapterLibraryFileName(), adapterSearchText(executableDir), whatToDo);
    return {};
}

QString adapterSearchText(const QString &executableDir)
{
    const QStringList folders = librarySearchFolders(qEnvironmentVariable("LD_LIBRARY_PATH"));
    return QStringLiteral("the program's folder %1, then in %2")
        .arg(QDir(executableDir).absolutePath(), folders.join(QLatin1String(", ")));
}

QString simulatorLibraryPath(const QString &executableDir)
{
    return simulatorFile(QDir(executableDir));
}

} // namespace adapter
