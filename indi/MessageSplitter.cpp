#include "indi/MessageSplitter.h"

#include "indi/IndiCommands.h"

#include <algorithm>
#include <utility>

namespace {
// Kept between messages; a larger one is let go once its message is done.
constexpr std::size_t kKeptCapacity = 64 * 1024;

// INDI's element names are shorter; a longer one is none of them.
constexpr std::size_t kLongestName = 32;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool endsName(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '\'' || c == '"';
}

// What may start an element's name; the parser checks the rest.
bool startsName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
           || static_cast<unsigned char>(c) >= 0x80;
}
} // namespace

MessageSplitter::MessageSplitter(OnMessage onMessage, OnDropped onDropped, std::size_t longest)
    : onMessage_(std::move(onMessage)), onDropped_(std::move(onDropped)), longest_(longest)
{
}

void MessageSplitter::feed(std::string_view bytes)
{
    for (char c : bytes)
        take(c);
}

void MessageSplitter::take(char c)
{
    switch (state_) {
    case State::Between:
        return between(c);
    case State::Opened:
        return opened(c);
    case State::Skipping:
        return skipping(c);
    case State::InTag:
        return inTag(c);
    case State::Quoted:
        return quoted(c);
    case State::Content:
        return content(c);
    case State::ContentOpened:
        return contentOpened(c);
    }
}

void MessageSplitter::between(char c)
{
    if (c == '<')
        state_ = State::Opened;
    else if (!isSpace(c))
        noteStray();
}

void MessageSplitter::opened(char c)
{
    if (startsName(c)) {
        startMessage(c);
    } else if (c == '?' || c == '!') {
        // An XML declaration, a comment or a document type: nothing for INDI.
        state_ = State::Skipping;
        skipped_ = 0;
    } else if (c == '/') {
        noteStray(); // an end tag that closes nothing
        state_ = State::Skipping;
        skipped_ = 0;
    } else if (c != '<') {
        noteStray();
        state_ = State::Between;
    }
}

void MessageSplitter::skipping(char c)
{
    if (c == '>' || ++skipped_ > longest_) {
        state_ = State::Between;
    } else if (c == '<') {
        noteStray(); // cut short: the next one starts here
        state_ = State::Opened;
    }
}

void MessageSplitter::inTag(char c)
{
    if (c == '<')
        return cutShort();
    if (naming_ && endsName(c) && !nameRead())
        return take(c); // this tag is no longer part of the message
    if (!keep(c))
        return;
    if (naming_) {
        if (name_.size() <= kLongestName)
            name_ += c;
        return;
    }
    if (c == '\'' || c == '"') {
        if (!endTag_ && !markup_ && ++attributes_ > kMostAttributes)
            refuse("more attributes than INDI uses");
        quote_ = c;
        state_ = State::Quoted;
    } else if (c == '>') {
        closeTag();
    } else {
        previous_ = c;
    }
}

void MessageSplitter::quoted(char c)
{
    // No '<' belongs in an attribute's value: the quote was never closed.
    if (c == '<')
        return cutShort();
    if (!keep(c))
        return;
    if (c == quote_) {
        previous_ = c;
        state_ = State::InTag;
    }
}

void MessageSplitter::content(char c)
{
    if (keep(c) && c == '<')
        state_ = State::ContentOpened;
}

void MessageSplitter::contentOpened(char c)
{
    if (c == '<')
        return cutShort();
    if (!keep(c))
        return;
    if (c == '/' || startsName(c)) {
        startTag(c == '/');
        if (c != '/')
            name_ += c;
        previous_ = c;
    } else if (c == '!' || c == '?') {
        // A comment, CDATA or a processing instruction: no INDI message has
        // them, and libindi's parser does not read them all as XML does.
        startTag(false);
        markup_ = true;
        naming_ = false;
        refuse("markup INDI does not use");
    } else {
        refuse("a '<' that opens no tag");
        state_ = State::Content;
    }
}

void MessageSplitter::startMessage(char first)
{
    forget();
    depth_ = 0;
    if (keep('<') && keep(first)) {
        startTag(false);
        name_ += first;
        previous_ = first;
    }
}

void MessageSplitter::startTag(bool end)
{
    endTag_ = end;
    markup_ = false;
    naming_ = true;
    name_.clear();
    attributes_ = 0;
    state_ = State::InTag;
}

bool MessageSplitter::keep(char c)
{
    if (++length_ > longest_) {
        drop("Ignored a message longer than " + std::to_string(longest_) + " bytes");
        return false;
    }
    if (!refused_) {
        if (message_.size() == message_.capacity())
            grow();
        message_ += c;
    }
    return true;
}

void MessageSplitter::grow()
{
    // Doubled, but never past the longest message (reserve() on the string
    // itself would double past it).
    std::string larger;
    larger.reserve(std::min(longest_, 2 * message_.capacity()));
    larger = message_;
    message_.swap(larger);
}

bool MessageSplitter::nameRead()
{
    naming_ = false;
    if (endTag_)
        return true;
    const bool command = indi::isIndiCommand(name_);
    if (depth_ == 0 && !command) {
        // Whatever it holds, it is nothing for the device.
        drop("Ignored an element INDI does not have");
        state_ = State::Skipping;
        skipped_ = 0;
        return false;
    }
    if (depth_ > 0 && command) {
        // One message never holds another: this one starts afresh here.
        const std::string name = name_;
        cutShort();
        for (char c : name)
            take(c);
        return false;
    }
    return true;
}

void MessageSplitter::closeTag()
{
    if (markup_) {
        state_ = State::Content;
        return;
    }
    if (endTag_)
        --depth_;
    else if (previous_ != '/' && ++depth_ > kDeepest)
        refuse("nested deeper than INDI nests");
    if (depth_ == 0)
        finish();
    else
        state_ = State::Content;
}

void MessageSplitter::refuse(const char *why)
{
    if (refused_)
        return;
    refused_ = why;
    std::string().swap(message_); // nothing of it is needed any more
}

void MessageSplitter::finish()
{
    if (refused_) {
        onDropped_(std::string("Ignored a message: ") + refused_);
    } else {
        onMessage_(message_);
        strayNoted_ = false;
    }
    forget();
    state_ = State::Between;
}

void MessageSplitter::drop(const std::string &why)
{
    onDropped_(why);
    forget();
    state_ = State::Between;
}

void MessageSplitter::cutShort()
{
    drop("Ignored a message cut short by the next one");
    state_ = State::Opened; // this '<' may start the next one
}

void MessageSplitter::noteStray()
{
    if (strayNoted_)
        return;
    strayNoted_ = true;
    onDropped_("Ignored input outside any message");
}

void MessageSplitter::forget()
{
    message_.clear();
    if (message_.capacity() > kKeptCapacity)
        std::string().swap(message_);
    length_ = 0;
    refused_ = nullptr;
}
