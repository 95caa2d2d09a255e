/*
 * Checks a client's number values against a property's members before they are used, and turns raw
 * bytes into printable ASCII for messages. Both return text meant for a person, and neither
 * changes the property.
 */
#include "indi/InputChecks.h"

#include <cmath>
#include <cstdio>

namespace indi {

namespace {
std::string shown(double value)
{
    char text[32];
    // %g keeps the text short (1500000 becomes 1.5e+06), and 32 bytes hold any double written this
    // way.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
} // namespace

std::optional<std::string> whyNumbersRefused(const INDI::PropertyNumber &property, const double values[], char *names[],
                                             int n)
{
    // Stops at the first bad value, so only one reason is reported.
    for (int i = 0; i < n; ++i) {
        const INDI::WidgetView<INumber> *member = property.findWidgetByName(names[i]);
        if (!member)
            return std::string(names[i]) + " is not a member of " + property.getName();
        if (!std::isfinite(values[i]))
            return std::string(names[i]) + " is not a number";
        if (values[i] < member->getMin() || values[i] > member->getMax())
            return std::string(names[i]) + " " + shown(values[i]) + " lies outside " + shown(member->getMin()) + ".."
                   + shown(member->getMax());
    }
    return std::nullopt;
}

std::string printableText(std::string_view raw)
{
    std::string text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text.push_back(c);
        } else {
            char escaped[5];
            // Every other byte becomes four characters, so 0x0D becomes \x0D; the fifth byte holds
            // the terminator.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

} // namespace indi
