// What every subsystem of the main window works on: the form's state record,
// its controls and the adapter binding.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "app/Controls.h"
#include "app/FormState.h"

struct FormContext {
    FormState &state;
    Controls &ui;
    ZelcorBinding &zelcor;
};
