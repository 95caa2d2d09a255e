// The one device of this driver. libindi's main() dispatches every message
// from standard input to the devices that exist when it runs; by then the
// motor's safety at exit and the guard on standard input are in place (in
// this order, so that the guard's thread inherits the signal mask).
#include "focuser/MotorSafety.h"
#include "indi/InputGuard.h"
#include "indi/NelvarisFocuser.h"

namespace {
// Never destroyed: a signal's thread or an exit handler may reach for it to
// switch the motor off until the very end.
[[maybe_unused]] NelvarisFocuser *const device = [] {
    auto *created = new NelvarisFocuser();
    switchOffBeforeExit([created] { created->halt(); }, [created] { created->interrupt(); });
    indi::guardStandardInput(useCrashStackOnThisThread, switchOffBeforeExitNow);
    return created;
}();
} // namespace
