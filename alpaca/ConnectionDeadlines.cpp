/*
 * Tracks each connection's deadline and the counts behind the connection caps, under one mutex
 * shared by the event thread's callbacks and a watcher thread. opened() records and counts a
 * connection and may shed another; requestComplete() and answered() switch whether its deadline
 * runs; closed() drops it. The watcher wakes every 200 ms and shuts down each waiting connection
 * past its deadline.
 */
#include "alpaca/ConnectionDeadlines.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace alpaca {

namespace {
// How often the deadlines are looked at: a connection may outlive its own
// by this much.
constexpr std::chrono::milliseconds kLook{200};
} // namespace

// watcher_ is the last member, so the thread starts only after the mutex, map and counters exist.
ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds deadline, Caps caps)
    : deadline_(deadline), caps_(caps), watcher_([this] { watch(); })
{
}

ConnectionDeadlines::~ConnectionDeadlines()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so the watcher's predicate cannot miss it between its check and its
        // wait.
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

std::string ConnectionDeadlines::clientOf(const sockaddr *address)
{
    if (!address)
        return {};
    if (address->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        // The key is raw address bytes: 4 for IPv4, 8 for IPv6, so the two kinds never share a
        // key.
        return std::string(reinterpret_cast<const char *>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        const auto *bytes = reinterpret_cast<const char *>(&v6->sin6_addr);
        // An IPv4 client on an IPv6 socket is that IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            return std::string(bytes + 12, 4);
        return std::string(bytes, 8);
    }
    return {};
}

void ConnectionDeadlines::opened(const void *connection, int fd, const sockaddr *client)
{
    const std::lock_guard lock(mutex_);
    Entry entry{fd, Clock::now(), true, false, clientOf(client)};
    // Counts include the newcomer: with perClient 1200, the 1201st live connection from one client
    // sheds that client's oldest waiting one.
    const int fromClient = ++liveByClient_[entry.client];
    const std::string key = entry.client;
    entries_[connection] = std::move(entry);
    ++live_;
    if (fromClient > caps_.perClient)
        shedOldest(key, connection);
    else if (live_ > caps_.connections)
        shedOldest({}, connection);
}

void ConnectionDeadlines::shedOldest(const std::string &client, const void *spared)
{
    Entry *oldest = nullptr;
    for (auto &[connection, entry] : entries_) {
        // Only waiting connections with a socket are candidates; one already shut down by the
        // watcher has fd -1 and is skipped.
        if (connection == spared || entry.shed || !entry.waiting || entry.fd < 0)
            continue;
        if (!client.empty() && entry.client != client)
            continue;
        if (!oldest || entry.since < oldest->since)
            oldest = &entry;
    }
    if (!oldest)
        return; // every other one is being answered: they end soon
    ::shutdown(oldest->fd, SHUT_RDWR);
    oldest->fd = -1;
    oldest->shed = true;
    --live_;
    // The counters drop now, at the shutdown; closed() later sees shed and does not count it off a
    // second time.
    --liveByClient_[oldest->client];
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
    const auto found = entries_.find(connection);
    if (found == entries_.end())
        return;
    if (!found->second.shed) {
        --live_;
        if (--liveByClient_[found->second.client] <= 0)
            liveByClient_.erase(found->second.client);
    } else if (liveByClient_[found->second.client] <= 0) {
        liveByClient_.erase(found->second.client);
    }
    entries_.erase(found);
}

void ConnectionDeadlines::watch()
{
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kLook, [this] { return stopping_; })) {
        const Clock::time_point now = Clock::now();
        for (auto &[connection, entry] : entries_) {
            // No entry is erased here, so the loop's references stay valid; clearing fd makes each
            // connection's shutdown happen once.
            if (entry.waiting && entry.fd >= 0 && now - entry.since > deadline_) {
                ::shutdown(entry.fd, SHUT_RDWR);
                entry.fd = -1; // once
            }
        }
    }
}

} // namespace alpaca
