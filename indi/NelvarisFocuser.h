// The INDI focuser device "Nelvaris": the standard focuser properties, so that
// every INDI client understands them, on the focuser core.
#pragma once

#include <libindi/indifocuser.h>

class NelvarisFocuser : public INDI::Focuser {
public:
    NelvarisFocuser();

    const char *getDefaultName() override;
    bool initProperties() override;
    bool updateProperties() override;

protected:
    bool Connect() override;
    bool Disconnect() override;
};
