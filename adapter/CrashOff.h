// The adapter's motor-off entry point, kept where a crash handler can reach
// it: a plain function pointer in an atomic, read without a lock. The binding
// arms it once the adapter has answered an open and disarms it when the
// adapter is closed or the library goes, so that a handler never calls into
// an unloaded library. The one who crashed may hold the binding's lock (or be
// inside the library): this path takes no lock at all.
#pragma once

#include "adapter/ZelcorApi.h"

namespace adapter {

void armCrashOff(ZelcorVoidFn motorOff);
// Disarms only when `motorOff` is the one armed (another binding may have
// armed its own since).
void disarmCrashOff(ZelcorVoidFn motorOff);
// Async-signal-safe: calls the armed motor-off entry point, if any; true
// when there was one.
bool crashOff();
// The program ends: crashOff(), and from now on the binding refuses to
// start the motor (a start racing with this off is followed by an off of
// its own). Async-signal-safe.
bool endingOff();
bool isEnding();

} // namespace adapter
