#include "indi/InputGuard.h"

#include <libindi/indiapi.h>
#include <libindi/indibase.h>
#include <libindi/lilxml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
// A message still open after this much input is dropped with its parser.
constexpr std::size_t kLongestMessage = 1 << 20;

bool fits(const char *value, std::size_t limit)
{
    return std::strlen(value) < limit;
}

// Why libindi could not take this message safely; nullptr when it can.
const char *unsafe(XMLEle *message)
{
    if (std::strcmp(tagXMLEle(message), "getProperties") == 0 && !findXMLAttValu(message, "version")[0])
        return "getProperties without a version";
    for (XMLEle *element = message; element; element = element == message ? nextXMLEle(message, 1)
                                                                           : nextXMLEle(message, 0)) {
        for (XMLAtt *attribute = nextXMLAtt(element, 1); attribute; attribute = nextXMLAtt(element, 0)) {
            const char *name = nameXMLAtt(attribute);
            const bool identifier = std::strcmp(name, "device") == 0 || std::strcmp(name, "name") == 0;
            if (!fits(valuXMLAtt(attribute), identifier ? MAXINDINAME : MAXINDIMESSAGE))
                return "an attribute longer than INDI allows";
        }
    }
    return nullptr;
}

bool writeAll(int fd, const std::string &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

// Reads messages from one descriptor and hands the safe ones on, unchanged.
class Relay {
public:
    explicit Relay(int to) : to_(to), parser_(newLilXML()) {}
    ~Relay() { delLilXML(parser_); }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    // False once the reader at the other end has gone.
    bool take(char c)
    {
        message_ += c;
        char error[MAXRBUF] = "";
        XMLEle *complete = readXMLEle(parser_, c, error);
        if (complete) {
            const char *why = unsafe(complete);
            delXMLEle(complete);
            if (why)
                std::fprintf(stderr, "Ignored a message from the server: %s\n", why);
            const bool delivered = why || writeAll(to_, message_);
            message_.clear();
            return delivered;
        }
        if (error[0]) {
            std::fprintf(stderr, "Ignored input that is not INDI: %s\n", error);
            message_.clear();
        } else if (message_.size() > kLongestMessage) {
            std::fprintf(stderr, "Ignored a message longer than %zu bytes\n", kLongestMessage);
            delLilXML(parser_);
            parser_ = newLilXML();
            message_.clear();
        }
        return true;
    }

private:
    int to_;
    LilXML *parser_;
    std::string message_; // the raw bytes since the last complete message
};

void pass(int from, int to)
{
    {
        Relay relay(to);
        char buffer[4096];
        bool open = true;
        while (open) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            open = got > 0;
            for (ssize_t i = 0; open && i < got; ++i)
                open = relay.take(buffer[i]);
        }
    }
    ::close(to); // libindi reads the end of its input: the server has gone
}
} // namespace

void guardStandardInput()
{
    int pipe[2];
    const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (input < 0 || ::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    if (::dup2(pipe[0], STDIN_FILENO) < 0)
        return;
    ::close(pipe[0]);
    std::thread(pass, input, pipe[1]).detach();
}
