// One program at a time on the adapter, on the whole machine. Before a
// program opens the adapter it binds a Unix socket of a fixed name in the
// abstract namespace and listens on it; a second program finds the name
// taken, connects to learn who holds it (the kernel tells the holder's
// process and user) and is refused. The kernel lets go of the name with the
// socket, so a program that crashes or is killed never leaves it stuck; and
// as the name lies in no folder, nothing in the environment (a runtime
// folder unset, removed or made again, another HOME) can give a second
// program a lock of its own.
//
// The lock is the machine's, not the user's: the adapter is one piece of
// hardware, and two users driving one motor are as unsafe as two programs of
// one user. Any local user can take the name first; the refused program then
// names that user's process, so the owner of the machine can see who.
// Programs in a network namespace of their own (a sandbox without network)
// see a namespace of abstract names of their own too.
//
// Test hook: NELVARIS_ADAPTER_LOCK, when set, names the lock (one lock per
// name), so that tests running side by side, each with a simulated focuser
// of its own, do not refuse each other. Real use leaves it unset.
//
// The lock is per socket: a second lock in the same process is refused as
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
    // process 1234", when another holds it or no socket can be made.
    bool acquire(std::string &error);
    void release();
    bool held() const { return fd_ >= 0; }

    // The lock's name in the abstract namespace for the current environment
    // (without the leading NUL).
    static std::string name();

private:
    int fd_ = -1;
};

} // namespace focuser
