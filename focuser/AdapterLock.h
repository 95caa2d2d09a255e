// One program at a time on the adapter. Before a program opens the adapter it
// takes an exclusive lock on a file in the user's runtime folder and writes
// its name and process id into it; a second program finds the lock taken and
// is told who holds it. The kernel releases the lock when the holder's file
// is closed, so a program that crashes or is killed never leaves it stuck.
//
// The folder is $XDG_RUNTIME_DIR, or the user's state folder
// ($XDG_STATE_HOME/nelvaris, else ~/.local/state/nelvaris) where no runtime
// folder is set; with none of those set the lock is refused, never taken in
// a shared folder. The folder must belong to the user with no access for
// anyone else (mode 0700; made so when it is missing). The file is opened
// without following a symbolic link, and only a small regular file of the
// user's with one name (the lock file itself) is ever written: anything
// else at its path is refused with the reason, and left as it is.
//
// The lock is per open file: a second lock in the same process is refused as
// well, so two cores in one program cannot share the adapter either.
#pragma once

#include <string>

namespace focuser {

class AdapterLock {
public:
    AdapterLock() = default;
    ~AdapterLock();
    AdapterLock(const AdapterLock &) = delete;
    AdapterLock &operator=(const AdapterLock &) = delete;

    // Takes the lock (true at once when this object holds it already). False
    // with `error` set, e.g. "the adapter is in use by indi_nelvaris_focus,
    // process 1234", when another holds it or the file cannot be made.
    bool acquire(std::string &error);
    void release();
    bool held() const { return fd_ >= 0; }

    // The lock file's path for the current environment; empty when no
    // folder for it is set.
    static std::string path();

private:
    int fd_ = -1;
};

} // namespace focuser
