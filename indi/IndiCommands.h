// The top-level elements the INDI server hands a device: the clients'
// commands, and what other devices tell, for a device that snoops on them.
// No INDI message holds another.
#pragma once

#include <string_view>

namespace indi {

bool isIndiCommand(std::string_view name);

} // namespace indi
