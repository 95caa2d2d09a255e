/*
 * Links the splitter to checkMessage. The splitter's callbacks fill passed_ during feed(), which
 * then returns everything gathered and leaves passed_ empty.
 */
#include "indi/InputFilter.h"

#include "indi/MessageCheck.h"

#include <utility>

InputFilter::InputFilter(std::size_t longestMessage)
    : splitter_([this](std::string_view message) { check(message); },
                [this](std::string_view why) { passed_.notes.emplace_back(why); }, longestMessage)
{
}

InputFilter::Passed InputFilter::feed(std::string_view bytes)
{
    splitter_.feed(bytes);
    return std::exchange(passed_, {});
}

void InputFilter::check(std::string_view message)
{
    indi::CheckedMessage checked = indi::checkMessage(message);
    // A rewritten message gives both a note and a message; a refused one gives only a note.
    if (!checked.note.empty())
        passed_.notes.push_back(std::move(checked.note));
    if (!checked.forLibindi.empty())
        passed_.messages.push_back(std::move(checked.forLibindi));
}
