// Whether libindi can take one whole message from the server, and the
// message as it is handed on. The message is parsed here by QtCore's XML
// reader, which has no fixed buffer to overflow, and written anew in the
// plain XML that libindi's own parser reads without fault: names of INDI's
// size, values escaped with the five entities it knows, no comments or CDATA.
// What libindi would end the process on, or overflow a fixed buffer with, is
// refused: a getProperties without a version, an attribute longer than INDI
// allows, an element INDI does not have. A getProperties from a client newer
// than libindi's INDI version is answered as that version: libindi would end
// the process on it.
#pragma once

#include <string>
#include <string_view>

namespace indi {

struct CheckedMessage {
    std::string forLibindi; // empty when refused
    std::string note;       // why it was refused or changed; empty otherwise
};

// `message` runs from one top-level element's '<' to the '>' that closes it.
CheckedMessage checkMessage(std::string_view message);

} // namespace indi
