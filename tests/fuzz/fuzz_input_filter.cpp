// libFuzzer's target on the input guard: InputFilter fed arbitrary bytes, in
// pieces of arbitrary sizes, as reads of standard input split them. Besides
// the sanitizers' own findings (a crash, a leak, a hang), it stops on:
//   - a message passed on that libindi's parser does not read as one whole
//     element without an error;
//   - a message passed on that the filter, fed it again, would not pass
//     unchanged (what it writes must be what it accepts);
//   - more held between pieces than the longest message.
// The longest message is short here, so that short inputs reach the drop of
// an over-long one.
#include "indi/InputFilter.h"

#include <libindi/indibase.h>
#include <libindi/lilxml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
constexpr std::size_t kLongest = 256;

[[noreturn]] void fail(const char *what, const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", what, message.c_str());
    std::abort();
}

bool libindiReadsWhole(const std::string &message)
{
    LilXML *parser = newLilXML();
    char error[MAXRBUF] = "";
    bool whole = false;
    for (std::size_t i = 0; i < message.size() && !error[0]; ++i) {
        if (XMLEle *element = readXMLEle(parser, message[i], error)) {
            delXMLEle(element);
            whole = i + 1 == message.size();
            break;
        }
    }
    delLilXML(parser);
    return whole && !error[0];
}

void checkPassed(const std::string &message)
{
    if (!libindiReadsWhole(message))
        fail("libindi's parser does not read", message);
    // Escaping makes a message up to six times as long: "'" is "&apos;".
    InputFilter again(6 * kLongest);
    const InputFilter::Passed passed = again.feed(message);
    if (passed.messages.size() != 1 || passed.messages.front() != message)
        fail("not passed unchanged a second time", message);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the pieces' size: 1 to 255 bytes, or all at once.
    const std::size_t piece = data[0] ? data[0] : size;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    InputFilter filter(kLongest);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        for (const std::string &message : filter.feed(bytes.substr(at, piece)).messages)
            checkPassed(message);
        if (filter.heldBytes() > kLongest)
            fail("held too much", std::to_string(filter.heldBytes()));
    }
    return 0;
}
