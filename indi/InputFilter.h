// The input guard's whole judgement of what the INDI server sends, with no
// process or thread of its own: fed the bytes as they come, it returns the
// messages libindi can take, written as libindi's parser reads them, and a
// note for whatever it dropped or changed. It holds at most one message's
// bytes however much arrives, and takes time in proportion to what it is fed.
#pragma once

#include "indi/MessageSplitter.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class InputFilter {
public:
    struct Passed {
        std::vector<std::string> messages; // for libindi, in order
        std::vector<std::string> notes;    // a line each, for standard error
    };

    explicit InputFilter(std::size_t longestMessage = MessageSplitter::kLongestMessage);
    // Its splitter reports back to this very object.
    InputFilter(const InputFilter &) = delete;
    InputFilter &operator=(const InputFilter &) = delete;

    Passed feed(std::string_view bytes);
    // What is held between feeds: the part of a message still open.
    std::size_t heldBytes() const { return splitter_.heldBytes(); }

private:
    void check(std::string_view message);

    Passed passed_;
    MessageSplitter splitter_;
};
