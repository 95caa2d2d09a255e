// What every subsystem of the main window works on: the form's state record,
// its controls and the adapter, reached through the focuser core (which also
// keeps other programs off it and ends timed pulses on its timing thread).
#pragma once

#include "focuser/DirectControl.h"
#include "window/form/Controls.h"
#include "window/form/FormState.h"
#include "window/form/StatusLine.h"

struct FormContext {
    FormState &state;
    Controls &ui;
    focuser::DirectControl &zelcor;
    StatusLine &status;
};
