// The one device of this driver. libindi's main() dispatches every message
// from standard input to the device objects that exist when it runs.
#include "indi/NelvarisFocuser.h"

#include <memory>

namespace {
const auto device = std::make_unique<NelvarisFocuser>();
}
