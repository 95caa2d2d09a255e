// One program at a time on the adapter. Before a program opens the adapter it
// takes an exclusive lock on a file in the user's runtime folder and writes
// its name and process id into it; a second program finds the lock taken and
// is told who holds it. The kernel releases the lock when the holder's file
// is closed, so a program that crashes or is killed never leaves it stuck.
//
// The folder is $XDG_RUNTIME_DIR, or the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state) where no runtime folder is set.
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

    // The lock file's path for the current environment.
    static std::string path();

private:
    int fd_ = -1;
};

} // namespace focuser
