// Where the program looks for the adapter library.
#pragma once

#include <QString>

struct LibraryChoice {
    QString adapterPath; // --adapter PATH, empty when not given
    bool simulate = false; // --simulate
};

// --adapter wins; --simulate picks the bundled simulated focuser from the
// executable's folder, else from the installed tree's private library folder
// relative to it; otherwise the adapter library by its platform name,
// first in the executable's folder, then by the system's library search path.
// The current directory is never searched.
QString adapterLibraryPath(const LibraryChoice &choice, const QString &executableDir);

// "libZelcor_DLL.so" on Linux, "Zelcor_DLL.dll" on Windows.
QString adapterLibraryFileName();
