#include "focuser/AdapterLock.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace focuser {
namespace {
constexpr const char *kLockName = "nelvaris-adapter";
constexpr const char *kScopeVariable = "NELVARIS_ADAPTER_LOCK";

struct LockAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

LockAddress addressOf(const std::string &name)
{
    LockAddress lock;
    lock.address.sun_family = AF_UNIX;
    // The abstract namespace: a leading NUL, and the name's bytes without
    // one at the end.
    lock.address.sun_path[0] = '\0';
    const std::size_t bytes = std::min(name.size(), sizeof lock.address.sun_path - 1);
    std::memcpy(lock.address.sun_path + 1, name.data(), bytes);
    lock.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + bytes);
    return lock;
}

// 64-bit FNV-1a: a long test scope still fits a socket's name.
std::string shortForm(const std::string &text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : text)
        hash = (hash ^ byte) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The program's name as it was started (the basename of its first
// argument), as the holder would name itself.
std::string programOf(pid_t pid)
{
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string first;
    std::getline(cmdline, first, '\0');
    const std::size_t slash = first.rfind('/');
    return slash == std::string::npos ? first : first.substr(slash + 1);
}

std::string userName(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return "number " + std::to_string(uid);
}

// Who listens on the lock: the kernel tells the holder's process and user
// to whoever connects, with nothing asked of the holder.
std::string holderOf(const LockAddress &lock)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ucred holder{};
    socklen_t size = sizeof holder;
    const bool known = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&lock.address), lock.length) == 0
                       && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &holder, &size) == 0 && holder.pid > 0;
    if (fd >= 0)
        ::close(fd);
    if (!known)
        return "another program";
    std::string program = programOf(holder.pid);
    std::string text =
        (program.empty() ? std::string("a program") : program) + ", process " + std::to_string(holder.pid);
    if (holder.uid != ::geteuid())
        text += ", of user " + userName(holder.uid);
    return text;
}
} // namespace

AdapterLock::~AdapterLock()
{
    release();
}

std::string AdapterLock::name()
{
    std::string name = kLockName;
    const char *scope = std::getenv(kScopeVariable);
    if (scope && *scope) {
        const std::string text = scope;
        name += ':';
        name += name.size() + text.size() < sizeof(sockaddr_un::sun_path) - 1 ? text : shortForm(text);
    }
    return name;
}

bool AdapterLock::acquire(std::string &error)
{
    if (held())
        return true;
    const LockAddress lock = addressOf(name());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("the adapter's lock cannot be made: ") + std::strerror(errno);
        return false;
    }
    // Nobody is ever accepted: a later program only asks the kernel who
    // listens, and its connection waits in the queue until this one ends.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&lock.address), lock.length) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        const int failure = errno;
        ::close(fd);
        error = failure == EADDRINUSE ? "the adapter is in use by " + holderOf(lock)
                                      : std::string("the adapter's lock cannot be taken: ") + std::strerror(failure);
        return false;
    }
    fd_ = fd;
    return true;
}

void AdapterLock::release()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

} // namespace focuser
