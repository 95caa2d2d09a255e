/*
 * Recognises a top-level INDI element by its exact, case-sensitive name, searched for one by one
 * in a fixed list.
 */
#include "indi/IndiCommands.h"

#include <algorithm>
#include <array>

namespace indi {

namespace {
// Eighteen names: one that differs in case, or has extra bytes, matches none.
constexpr std::array<std::string_view, 18> kCommands = {
    "getProperties",   "enableBLOB",      "newTextVector",   "newNumberVector", "newSwitchVector", "newBLOBVector",
    "defTextVector",   "defNumberVector", "defSwitchVector", "defLightVector",  "defBLOBVector",   "setTextVector",
    "setNumberVector", "setSwitchVector", "setLightVector",  "setBLOBVector",   "message",         "delProperty"};
} // namespace

bool isIndiCommand(std::string_view name)
{
    return std::find(kCommands.begin(), kCommands.end(), name) != kCommands.end();
}

} // namespace indi
