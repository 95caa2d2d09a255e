// Where the program looks for the adapter library.
#pragma once

#include <QString>
#include <QStringList>

namespace adapter {

struct LibraryChoice {
    QString adapterPath;   // --adapter PATH, empty when not given
    bool simulate = false; // --simulate
};

// --adapter wins; --simulate picks the bundled simulated focuser from the
// executable's folder, else from the installed tree's private library folder
// relative to it; otherwise the adapter library by its platform name,
// first in the executable's folder, then in librarySearchFolders(). The
// result is always an absolute path: the dynamic loader, given a bare name,
// would resolve relative entries of LD_LIBRARY_PATH against the current
// directory. When the library is nowhere, one warning lists where it was
// looked for and the path is empty: there is no path worth trying to load.
// The warning ends with `remedies`, what the program offers ("Give its path
// with --adapter, ..."); empty, the command-line options of the window.
QString adapterLibraryPath(const LibraryChoice &choice, const QString &executableDir,
                           const QString &remedies = QString());

// The folders searched after the executable's own, in order: the absolute
// entries of `ldLibraryPath` (relative and empty entries are dropped), then
// the system's library folders from `ldSoConf` and the files it includes,
// then the loader's built-in ones.
QStringList librarySearchFolders(const QString &ldLibraryPath,
                                 const QString &ldSoConf = QStringLiteral("/etc/ld.so.conf"));

// Where adapterLibraryPath() looked for the adapter library, for a user:
// "the program's folder /usr/bin, then /usr/local/lib, /usr/lib, ...".
QString adapterSearchText(const QString &executableDir);

// The bundled simulated focuser's file (which need not exist).
QString simulatorLibraryPath(const QString &executableDir);

// "libZelcor_DLL.so" on Linux, "Zelcor_DLL.dll" on Windows.
QString adapterLibraryFileName();

} // namespace adapter
