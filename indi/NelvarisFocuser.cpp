#include "indi/NelvarisFocuser.h"

NelvarisFocuser::NelvarisFocuser()
{
    setVersion(NELVARIS_VERSION_MAJOR, NELVARIS_VERSION_MINOR);
    setSupportedConnections(CONNECTION_NONE);
    FI::SetCapability(FOCUSER_CAN_ABS_MOVE | FOCUSER_CAN_REL_MOVE | FOCUSER_CAN_ABORT | FOCUSER_CAN_REVERSE
                      | FOCUSER_CAN_SYNC | FOCUSER_HAS_VARIABLE_SPEED);
}

const char *NelvarisFocuser::getDefaultName()
{
    return "Nelvaris";
}

bool NelvarisFocuser::initProperties()
{
    INDI::Focuser::initProperties();
    addAuxControls();
    return true;
}

bool NelvarisFocuser::updateProperties()
{
    return INDI::Focuser::updateProperties();
}

bool NelvarisFocuser::Connect()
{
    return false;
}

bool NelvarisFocuser::Disconnect()
{
    return true;
}
