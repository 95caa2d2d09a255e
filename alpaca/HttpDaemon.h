// The HTTP transport, on libmicrohttpd: one event thread (epoll) reads and
// answers every connection, so that thousands of idle or slow connections
// cost no thread each and a Halt never waits for one. Each connection has a
// deadline for a whole request (ConnectionDeadlines); its headers are
// limited in number and size, its body in size; a client may hold only so
// many connections, and the server only so many in all, the oldest idle one
// giving way to a newcomer (ConnectionDeadlines), so that a Halt always
// finds room.
//
// Requests are answered on the event thread when that is quick; those that
// may wait go to a few worker threads (RequestWorkers) while their
// connection is put aside, so that the event thread never waits for the
// adapter or the disk.
#pragma once

#include "alpaca/ConnectionDeadlines.h"
#include "alpaca/HttpMessage.h"
#include "alpaca/RequestWorkers.h"

#include <functional>
#include <memory>
#include <optional>

struct MHD_Daemon;
struct MHD_Connection;

namespace alpaca {

class HttpDaemon {
public:
    struct Limits {
        int connections = 4000;                      // in all (and below the open-file limit)
        int connectionsPerAddress = 1200;            // from one client (IPv4 address, IPv6 /64)
        int headers = 100;                           // in one request
        std::size_t memoryPerConnection = 32 * 1024; // the request line and headers
        std::size_t body = 64 * 1024;
        int deadlineSeconds = 10; // for a whole request, and for silence
    };
    // The answer now, or nothing for one that may wait: `later` then makes
    // it on a worker thread.
    using Now = std::function<std::optional<HttpResponse>(const HttpRequest &)>;
    using Later = std::function<HttpResponse(const HttpRequest &)>;

    HttpDaemon(Now now, Later later, Limits limits);
    HttpDaemon(const HttpDaemon &) = delete;
    HttpDaemon &operator=(const HttpDaemon &) = delete;
    ~HttpDaemon();

    // Serves on the listening socket from the event thread, and closes it
    // when it stops; false (the socket left to the caller) when the library
    // could not start.
    bool start(int listenFd);
    void stop();

    struct Connection;

private:
    friend struct DaemonCallbacks;

    // MHD_YES or MHD_NO, as the library's access handler returns.
    int access(MHD_Connection *connection, Connection &state, const char *method, const char *upload,
               std::size_t *uploadSize);
    int answerComplete(MHD_Connection *connection, Connection &state, const char *method);
    void answerLater(MHD_Connection *connection, Connection &state, HttpRequest request);
    HttpRequest requestOf(MHD_Connection *connection, const Connection &state, const char *method) const;

    Now now_;
    Later later_;
    Limits limits_;
    ConnectionDeadlines deadlines_;
    RequestWorkers workers_;
    MHD_Daemon *daemon_ = nullptr;
};

} // namespace alpaca
