// What the driver checks of a client's numbers before it acts on them, and
// how it passes on text that came from the hardware.
#pragma once

#include <libindi/indipropertynumber.h>

#include <optional>
#include <string>
#include <string_view>

namespace indi {

// Why these values cannot be taken for this property: a value that is not a
// finite number (NaN passes every comparison), or one outside its member's
// range. Nothing when every value fits. libindi would keep NaN, and would
// run a move whose value it had just called out of range.
std::optional<std::string> whyNumbersRefused(const INDI::PropertyNumber &property, const double values[], char *names[],
                                             int n);

// The micrometer's bytes as printable ASCII: anything else (control bytes,
// bytes of no character) as \xHH, so that every client's XML parser takes
// the message.
std::string printableText(std::string_view raw);

} // namespace indi
