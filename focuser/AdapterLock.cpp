#include "focuser/AdapterLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace focuser {
namespace {
constexpr const char *kLockName = "nelvaris-adapter.lock";
// Room for a program name and a process id.
constexpr std::size_t kMostHolderText = 256;

std::string environmentFolder(const char *name)
{
    const char *value = std::getenv(name);
    // Relative paths are ignored, as the XDG base directories say.
    if (!value || value[0] != '/')
        return {};
    return value;
}

std::string lockFolder()
{
    std::string folder = environmentFolder("XDG_RUNTIME_DIR");
    if (folder.empty()) {
        folder = environmentFolder("XDG_STATE_HOME");
        if (folder.empty()) {
            const std::string home = environmentFolder("HOME");
            folder = (home.empty() ? std::string("/tmp") : home) + "/.local/state";
        }
        folder += "/nelvaris";
    }
    return folder;
}

std::string holderOf(int fd)
{
    char text[kMostHolderText] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string_view holder(text, n > 0 ? std::size_t(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
        holder.remove_suffix(1);
    const std::size_t space = holder.rfind(' ');
    // The holder may not have written its name yet.
    if (space == std::string_view::npos)
        return "another program";
    return std::string(holder.substr(0, space)) + ", process " + std::string(holder.substr(space + 1));
}

void writeHolder(int fd)
{
    const std::string holder = std::string(program_invocation_short_name) + ' ' + std::to_string(::getpid()) + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, holder.data(), holder.size(), 0);
}
} // namespace

AdapterLock::~AdapterLock()
{
    release();
}

std::string AdapterLock::path()
{
    return lockFolder() + "/" + kLockName;
}

bool AdapterLock::acquire(std::string &error)
{
    if (held())
        return true;
    const std::string file = path();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "the adapter's lock file " + file + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "the adapter is in use by " + holderOf(fd)
                                     : "the adapter's lock file " + file + " cannot be locked: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    writeHolder(fd);
    fd_ = fd;
    return true;
}

void AdapterLock::release()
{
    if (fd_ < 0)
        return;
    // The file stays: removing it could let a second program lock a new file
    // of the same name while a third still waits on the old one.
    (void)!::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
}

} // namespace focuser
