// HTTP by hand over loopback TCP, for what a well-behaved client never
// sends: a foreign Host, no body at all, a malformed Content-Length, a
// request that trickles in a line at a time, a connection that sends
// nothing.
#pragma once

#include <QByteArray>

class RawConnection {
public:
    // Connected to 127.0.0.1:port from `source` (another loopback address
    // stands for another client machine), or to [::1]:port when `source` is
    // an IPv6 address (::1); or not (connected() tells).
    // DontWait: the connection is asked for and not waited on, as a crowd
    // opens thousands at once whether the server takes them or not.
    enum class Connect { Wait, DontWait };
    explicit RawConnection(int port, const char *source = "127.0.0.1", Connect how = Connect::Wait);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return fd_ >= 0; }
    // A connection asked for with DontWait has been taken by the server's
    // system (within timeoutMs).
    bool established(int timeoutMs);
    bool send(const QByteArray &bytes);
    // What came back until the server closed or one whole answer (headers
    // and Content-Length's body) is in, within timeoutMs.
    QByteArray receive(int timeoutMs = 3000);
    // True when the server has closed the connection (within timeoutMs).
    bool closedByServer(int timeoutMs);

private:
    int fd_ = -1;
};

// The status of an answer's first line, 0 when there is none.
int statusOf(const QByteArray &answer);
// The body after the headers.
QByteArray bodyOf(const QByteArray &answer);

// One request on a connection of its own: the answer as it came.
QByteArray exchange(int port, const QByteArray &request, int timeoutMs = 3000);
