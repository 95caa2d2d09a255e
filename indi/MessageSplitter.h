// Cuts the byte stream from the INDI server into its top-level elements, in
// one pass and in bounded memory, before anything parses them. Quotes in
// attributes are respected; text between messages, XML declarations and
// comments are dropped at once. A message that grows past the longest one
// kept, nests deeper than INDI does or carries more attributes than INDI
// uses is dropped, and its bytes are let go as soon as that is known. A '<'
// where XML allows none (within a tag or an attribute's value) means the
// message was cut short: it is dropped and the scan starts afresh at that
// '<', so the next whole message still gets through.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class MessageSplitter {
public:
    // A message from its '<' to the '>' that closes it.
    using OnMessage = std::function<void(std::string_view message)>;
    // Why something was dropped, one line of text.
    using OnDropped = std::function<void(std::string_view why)>;

    // More than any INDI message a focuser takes: a vector and its members.
    static constexpr std::size_t kLongestMessage = 1 << 20;
    // A vector and its members.
    static constexpr int kDeepest = 2;
    // INDI's elements carry a dozen at most.
    static constexpr int kMostAttributes = 32;

    MessageSplitter(OnMessage onMessage, OnDropped onDropped, std::size_t longest = kLongestMessage);

    void feed(std::string_view bytes);
    // What is held of a message still open, allocation included.
    std::size_t heldBytes() const { return message_.capacity(); }

private:
    enum class State {
        Between,       // outside any message
        Opened,        // after a '<' outside any message
        Skipping,      // in a declaration, a comment or a stray end tag
        InTag,         // within a tag of a message
        Quoted,        // within an attribute's value
        Content,       // between the tags of a message
        ContentOpened, // after a '<' within a message
    };

    void take(char c);
    void between(char c);
    void opened(char c);
    void skipping(char c);
    void inTag(char c);
    void quoted(char c);
    void content(char c);
    void contentOpened(char c);

    void startMessage(char first);
    void startTag(bool end);
    // False when the message has just grown too long and was dropped.
    bool keep(char c);
    void grow();
    // The tag's name is whole: false when the tag no longer belongs to the
    // message (an element INDI does not have, or the start of the next one).
    bool nameRead();
    void closeTag();
    void refuse(const char *why);
    void finish();
    void drop(const std::string &why);
    void cutShort();
    void noteStray();
    void forget();

    OnMessage onMessage_;
    OnDropped onDropped_;
    std::size_t longest_;
    State state_ = State::Between;

    std::string message_;    // the message so far, empty once refused
    std::size_t length_ = 0; // the message's length, kept or not
    const char *refused_ = nullptr;
    int depth_ = 0;       // elements open
    bool endTag_ = false; // the tag being read closes an element
    bool markup_ = false; // a comment or the like within a message
    bool naming_ = false; // reading the tag's name
    std::string name_;    // as much of it as a name of INDI's can have
    char previous_ = 0;   // the byte before, within a tag
    char quote_ = 0;
    int attributes_ = 0;      // in the tag being read
    std::size_t skipped_ = 0; // bytes skipped since Skipping began
    bool strayNoted_ = false; // stray input since the last message was told
};
