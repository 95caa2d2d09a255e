// The deadline of every connection, and room for a newcomer.
//
// Deadlines: from its opening, or from its last answer, a whole request
// (headers and body) must have come within the deadline, however slowly it
// trickles in; a connection that sends nothing is closed at the same
// deadline. The HTTP library's own timeout only counts silence, which a
// client sending a byte a second never keeps.
//
// Room: the server holds at most so many connections in all, and so many
// from one client (one IPv4 address, or one IPv6 /64, which a single
// machine may hold whole). A connection beyond either cap is not refused:
// the oldest connection that has no request being answered (one that sits
// idle or trickles) is closed instead, of that client when it is over its
// own cap, else of all. So a crowd, from one address or from many, can
// never keep a newcomer's Halt out.
//
// A connection past its deadline or shed is shut down (shutdown(2), not
// close(2)): the event thread sees it end and closes it itself. The library
// reports a connection's end before it closes the socket, so a socket
// number is never shut down after it has gone to another connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct sockaddr;

namespace alpaca {

class ConnectionDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    struct Caps {
        int connections = 4000;
        int perClient = 1200;
    };

    ConnectionDeadlines(std::chrono::milliseconds deadline, Caps caps);
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines &) = delete;
    ConnectionDeadlines &operator=(const ConnectionDeadlines &) = delete;

    // Called from the event thread as connections open, have a request whole
    // (its deadline is met: answering it is the server's business), are
    // answered (a new deadline) and close.
    void opened(const void *connection, int fd, const sockaddr *client);
    void requestComplete(const void *connection);
    void answered(const void *connection);
    void closed(const void *connection);

    // The client a peer address counts as: its IPv4 address, or its IPv6
    // address's first 64 bits.
    static std::string clientOf(const sockaddr *address);

private:
    struct Entry {
        int fd = -1;
        Clock::time_point since;
        bool waiting = true; // for a request to be complete
        bool shed = false;   // shut down for room, not yet closed
        std::string client;
    };
    void watch();
    // Shuts the oldest waiting connection down (of `client`, or of all when
    // empty), never `spared`.
    void shedOldest(const std::string &client, const void *spared);

    const std::chrono::milliseconds deadline_;
    const Caps caps_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unordered_map<const void *, Entry> entries_;
    // Connections not shed, in all and by client.
    int live_ = 0;
    std::unordered_map<std::string, int> liveByClient_;
    std::thread watcher_;
};

} // namespace alpaca
