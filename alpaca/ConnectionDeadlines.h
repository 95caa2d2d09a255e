// The deadline of every connection: from its opening, or from its last
// answer, a whole request (headers and body) must have come within the
// deadline, however slowly it trickles in; a connection that sends nothing
// is closed at the same deadline. The HTTP library's own timeout only
// counts silence, which a client sending a byte a second never keeps.
//
// A connection past its deadline is shut down (shutdown(2), not close(2)):
// the event thread sees it end and closes it itself. The library reports a
// connection's end before it closes the socket, so a socket number is never
// shut down after it has gone to another connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace alpaca {

class ConnectionDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConnectionDeadlines(std::chrono::milliseconds deadline);
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines &) = delete;
    ConnectionDeadlines &operator=(const ConnectionDeadlines &) = delete;

    // Called from the event thread as connections open, have a request whole
    // (its deadline is met: answering it is the server's business), are
    // answered (a new deadline) and close.
    void opened(const void *connection, int fd);
    void requestComplete(const void *connection);
    void answered(const void *connection);
    void closed(const void *connection);

private:
    struct Entry {
        int fd = -1;
        Clock::time_point since;
        bool waiting = true; // for a request to be complete
    };
    void watch();

    const std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unordered_map<const void *, Entry> entries_;
    std::thread watcher_;
};

} // namespace alpaca
