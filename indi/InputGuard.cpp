#include "indi/InputGuard.h"

#include "indi/InputFilter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace indi {

namespace {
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

// A flood of junk must not become a flood on standard error: the guard
// would stop reading while the server's end of that pipe is full.
constexpr std::size_t kNotesPerRead = 8;

void tell(const std::vector<std::string> &notes)
{
    for (std::size_t i = 0; i < notes.size() && i < kNotesPerRead; ++i)
        std::fprintf(stderr, "%s\n", notes[i].c_str());
    if (notes.size() > kNotesPerRead)
        std::fprintf(stderr, "Ignored %zu more pieces of input\n", notes.size() - kNotesPerRead);
}

// False once the reader at the other end has gone.
bool handOn(const InputFilter::Passed &passed, int to)
{
    tell(passed.notes);
    for (const std::string &message : passed.messages) {
        if (!writeAll(to, message + '\n'))
            return false;
    }
    return true;
}

void pass(int from, int to, void (*atInputEnd)())
{
    bool inputEnded = false;
    {
        InputFilter filter;
        static char buffer[64 * 1024]; // this one thread's
        for (bool open = true; open;) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            inputEnded = got <= 0;
            open = !inputEnded && handOn(filter.feed({buffer, std::size_t(got)}), to);
        }
    }
    if (inputEnded && atInputEnd)
        atInputEnd();
    ::close(to); // libindi reads the end of its input: the server has gone
}
} // namespace

void guardStandardInput(void (*atThreadStart)(), void (*atInputEnd)())
{
    int pipe[2];
    const int input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (input < 0 || ::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    if (::dup2(pipe[0], STDIN_FILENO) < 0)
        return;
    ::close(pipe[0]);
    std::thread([atThreadStart, atInputEnd, input, to = pipe[1]] {
        if (atThreadStart)
            atThreadStart();
        pass(input, to, atInputEnd);
    }).detach();
}

} // namespace indi
