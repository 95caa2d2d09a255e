// What every subsystem of the main window works on: the form's state record,
// its controls, the adapter binding and the lock that keeps other programs
// off the adapter while the window has it open.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "app/Controls.h"
#include "app/FormState.h"
#include "focuser/AdapterLock.h"

struct FormContext {
    FormState &state;
    Controls &ui;
    ZelcorBinding &zelcor;
    focuser::AdapterLock &adapterLock;
};
