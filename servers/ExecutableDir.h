// Where the servers look for the adapter library beside themselves and for
// the bundled simulated focuser.
#pragma once

#include <QString>

namespace servers {

// The folder of this executable, with links resolved. It needs no
// QCoreApplication: the INDI driver has none.
QString executableDir();

} // namespace servers
