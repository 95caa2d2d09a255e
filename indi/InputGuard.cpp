#include "indi/InputGuard.h"

#include "indi/InputFilter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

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

// False once the reader at the other end has gone.
bool handOn(const InputFilter::Passed &passed, int to)
{
    for (const std::string &note : passed.notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    for (const std::string &message : passed.messages) {
        if (!writeAll(to, message + '\n'))
            return false;
    }
    return true;
}

void pass(int from, int to)
{
    {
        InputFilter filter;
        static char buffer[64 * 1024]; // this one thread's
        for (bool open = true; open;) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            open = got > 0 && handOn(filter.feed({buffer, std::size_t(got)}), to);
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
