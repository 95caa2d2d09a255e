#include "CallLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zelcorsim {

void CallLog::reopen(const std::string &path)
{
    const int current = fd_.load();
    if (path.empty() && current < 0)
        return;
    const int opened =
        ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (opened < 0)
        return;
    if (current < 0) {
        fd_.store(opened);
        return;
    }
    // The number stays: a writer holding it writes to the new file, never to
    // a descriptor closed and reused meanwhile.
    ::dup2(opened, current);
    ::close(opened);
}

void CallLog::record(double ms, const char *name, std::optional<int> argument,
                     const std::function<void()> &whileRecording)
{
    const int fd = fd_.load();
    if (fd < 0) {
        if (whileRecording)
            whileRecording();
        return;
    }
    // to_chars, not a stream's number formatting: no locale may change the
    // decimal point of a line another process parses, and nothing locks.
    char line[160];
    char *const end = line + sizeof line - 1;
    char *at = std::to_chars(line, end, ms, std::chars_format::fixed, 3).ptr;
    const auto append = [&at, end](const char *text) {
        const std::size_t room = std::size_t(end - at);
        const std::size_t length = std::min(std::strlen(text), room);
        std::memcpy(at, text, length);
        at += length;
    };
    append(" ");
    append(name);
    if (argument) {
        append(" ");
        at = std::to_chars(at, end, *argument).ptr;
    }
    *at++ = '\n';
    if (whileRecording)
        whileRecording();
    [[maybe_unused]] const auto written = ::write(fd, line, std::size_t(at - line));
}

} // namespace zelcorsim
