#include "focuser/AdapterLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace focuser {
namespace {
constexpr const char *kLockName = "nelvaris-adapter.lock";
// Room for a program name and a process id: a bigger file is not a lock
// file this program wrote.
constexpr std::size_t kMostHolderText = 256;
constexpr const char *kNoFolder = "there is no folder for the adapter's lock: set XDG_RUNTIME_DIR (or XDG_STATE_HOME, "
                                  "or HOME) to a folder of your own";

std::string environmentFolder(const char *name)
{
    const char *value = std::getenv(name);
    // Relative paths are ignored, as the XDG base directories say.
    if (!value || value[0] != '/')
        return {};
    return value;
}

// Empty when none is set: the lock never falls back to a shared folder.
std::string lockFolder()
{
    if (std::string runtime = environmentFolder("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime;
    std::string state = environmentFolder("XDG_STATE_HOME");
    if (state.empty()) {
        const std::string home = environmentFolder("HOME");
        if (home.empty())
            return {};
        state = home + "/.local/state";
    }
    return state + "/nelvaris";
}

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// The folder, made with mode 0700 when missing, opened without following a
// link and checked: the user's own, nobody else's to read or write. -1 with
// `error` set otherwise.
int openOwnFolder(const std::string &folder, std::string &error)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    ::mkdir(folder.c_str(), 0700);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "the folder " + folder + " for the adapter's lock cannot be opened: " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        error = "the folder " + folder + " for the adapter's lock must be yours alone (mode 0700); it is mode "
                + octal(status.st_mode) + (status.st_uid != ::geteuid() ? ", another user's" : "")
                + ": use a folder of your own, or chmod 700 " + folder;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only the lock file itself may be written: a regular file of the user's,
// with no other name, no bigger than a holder's text.
bool isLockFile(int fd, const std::string &file, std::string &error)
{
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1
        && std::size_t(status.st_size) <= kMostHolderText)
        return true;
    error = "the adapter's lock file " + file + " is not one this program made; it was left as it is: remove it";
    return false;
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
    const std::string folder = lockFolder();
    return folder.empty() ? std::string() : folder + "/" + kLockName;
}

bool AdapterLock::acquire(std::string &error)
{
    if (held())
        return true;
    const std::string folder = lockFolder();
    if (folder.empty()) {
        error = kNoFolder;
        return false;
    }
    const int dir = openOwnFolder(folder, error);
    if (dir < 0)
        return false;
    const std::string file = folder + "/" + kLockName;
    const int fd = ::openat(dir, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    const int openError = errno;
    ::close(dir);
    if (fd < 0) {
        error = "the adapter's lock file " + file
                + (openError == ELOOP ? std::string(" is a symbolic link; it was left as it is: remove it")
                                      : " cannot be opened: " + std::string(std::strerror(openError)));
        return false;
    }
    if (!isLockFile(fd, file, error)) {
        ::close(fd);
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
