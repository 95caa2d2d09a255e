// Why the adapter did not open at start-up, and what to do about it, as the
// second line of the window's start-up error: the library not found (and
// where it was looked for), found but not loaded (the loader's reason), or
// loaded while the adapter did not answer.
#pragma once

#include <QString>

class ZelcorBinding;

struct AdapterFailure {
    QString cause;          // the cause and its remedies, one paragraph
    bool noLibrary = false; // not found or not loaded: no adapter library in use
};

AdapterFailure describeAdapterFailure(const ZelcorBinding &binding, const QString &executableDir);
