// The adapter lock as the window uses it: taken before the adapter is
// opened, its refusal turned into the second line of a message box.
#pragma once

#include "focuser/DirectControl.h"

#include <QString>

#include <optional>

// Nothing when the lock is held (taken now or earlier); otherwise who holds
// the adapter, as a sentence: "The adapter is in use by nelvaris, process 12."
std::optional<QString> takeAdapterLock(focuser::DirectControl &adapter);
