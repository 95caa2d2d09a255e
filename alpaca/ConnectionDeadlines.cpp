#include "alpaca/ConnectionDeadlines.h"

#include "focuser/MotorSafety.h"

#include <sys/socket.h>

namespace alpaca {

namespace {
// How often the deadlines are looked at: a connection may outlive its own
// by this much.
constexpr std::chrono::milliseconds kLook{200};
} // namespace

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds deadline)
    : deadline_(deadline), watcher_([this] { watch(); })
{
}

ConnectionDeadlines::~ConnectionDeadlines()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void ConnectionDeadlines::opened(const void *connection, int fd)
{
    const std::lock_guard lock(mutex_);
    entries_[connection] = Entry{fd, Clock::now(), true};
}

void ConnectionDeadlines::requestComplete(const void *connection)
{
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(connection); found != entries_.end())
        found->second.waiting = false;
}

void ConnectionDeadlines::answered(const void *connection)
{
    const std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(connection); found != entries_.end()) {
        found->second.waiting = true;
        found->second.since = Clock::now();
    }
}

void ConnectionDeadlines::closed(const void *connection)
{
    const std::lock_guard lock(mutex_);
    entries_.erase(connection);
}

void ConnectionDeadlines::watch()
{
    useCrashStackOnThisThread();
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kLook, [this] { return stopping_; })) {
        const Clock::time_point now = Clock::now();
        for (auto &[connection, entry] : entries_) {
            if (entry.waiting && entry.fd >= 0 && now - entry.since > deadline_) {
                ::shutdown(entry.fd, SHUT_RDWR);
                entry.fd = -1; // once
            }
        }
    }
}

} // namespace alpaca
