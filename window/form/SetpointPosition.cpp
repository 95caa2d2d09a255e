/*
 * True only when textforms::toSingle yields a value for setpoint n's text.
 */
#include "window/form/SetpointPosition.h"

#include "window/settings/TextForms.h"

bool setpointHasPosition(const FormState &state, int n)
{
    return textforms::toSingle(state.SetpointText[n]).has_value();
}
