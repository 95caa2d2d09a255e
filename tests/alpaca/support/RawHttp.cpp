/*
 * Implements hand-made HTTP over loopback TCP. RawConnection owns one socket descriptor: the
 * constructor opens, binds and connects it, and the destructor closes it. send, receive and
 * closedByServer each check fd_ >= 0, so after a failed connect they do nothing and return false
 * or empty. receive stops once one whole answer is in (the header end plus Content-Length bytes),
 * when the peer closes, or at the deadline. statusOf and bodyOf split such an answer, and exchange
 * sends one request on a connection of its own.
 */
#include "RawHttp.h"

#include <QDeadlineTimer>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawConnection::RawConnection(int port, const char *source, Connect how)
{
    // Any ':' in the source picks IPv6, so "::1" uses AF_INET6 and a dotted address uses AF_INET,
    // for both the source and the server's loopback address.
    const bool v6 = std::strchr(source, ':') != nullptr;
    const int nonBlocking = how == Connect::DontWait ? SOCK_NONBLOCK : 0;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | nonBlocking, 0);
    if (fd_ < 0)
        return;
    // TCP_NODELAY turns off batching of small writes, so each trickled header line leaves as soon
    // as send is called.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A server that takes no more connections leaves connect() waiting:
    // five seconds at most.
    const timeval wait{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // The server's loopback address and the source, of either family.
    sockaddr_storage to{};
    sockaddr_storage from{};
    socklen_t size = 0;
    if (v6) {
        auto *server = reinterpret_cast<sockaddr_in6 *>(&to);
        auto *client = reinterpret_cast<sockaddr_in6 *>(&from);
        server->sin6_family = client->sin6_family = AF_INET6;
        server->sin6_port = htons(quint16(port));
        server->sin6_addr = in6addr_loopback;
        ::inet_pton(AF_INET6, source, &client->sin6_addr);
        size = sizeof(sockaddr_in6);
    } else {
        auto *server = reinterpret_cast<sockaddr_in *>(&to);
        auto *client = reinterpret_cast<sockaddr_in *>(&from);
        server->sin_family = client->sin_family = AF_INET;
        server->sin_port = htons(quint16(port));
        server->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::inet_pton(AF_INET, source, &client->sin_addr);
        size = sizeof(sockaddr_in);
    }
    // Binding to `from` before connecting fixes the client's source address. With DontWait the
    // non-blocking connect reports EINPROGRESS, which still counts as joined, and established()
    // tells later whether it finished. Any other failure closes the socket and leaves fd_ at -1,
    // so connected() is false.
    const bool joined =
        ::bind(fd_, reinterpret_cast<sockaddr *>(&from), size) == 0
        && (::connect(fd_, reinterpret_cast<sockaddr *>(&to), size) == 0 || (nonBlocking && errno == EINPROGRESS));
    if (!joined) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawConnection::established(int timeoutMs)
{
    if (fd_ < 0)
        return false;
    // A connecting socket turns writable when its handshake ends, whether it succeeded or not;
    // SO_ERROR then tells them apart, 0 meaning connected.
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool RawConnection::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    // A single ::send may write only part of the bytes, so the loop resends from `sent` until all
    // are out. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return fd_ >= 0;
}

QByteArray RawConnection::receive(int timeoutMs)
{
    QByteArray answer;
    const QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && !deadline.hasExpired()) {
        // Example: headers ending at index 100 with "Content-Length: 5" need at least 100 + 4 + 5
        // = 109 bytes. The headers are lowercased first, and "\ncontent-length:" is 16 characters,
        // hence at + 16. With no such header the length is 0.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray headers = answer.left(end).toLower();
            const qsizetype at = headers.indexOf("\ncontent-length:");
            const qsizetype length = at < 0 ? 0 : headers.mid(at + 16).split('\r').first().trimmed().toLongLong();
            if (answer.size() >= end + 4 + length)
                return answer;
        }
        pollfd p{fd_, POLLIN, 0};
        // The wait is at least 1 ms, so poll never gets 0 (no wait at all); a poll that times out
        // just goes round to check the deadline again.
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // 0 is the server's close and a negative value an error; either way, whatever arrived so
        // far is returned.
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    return answer;
}

bool RawConnection::closedByServer(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && !deadline.hasExpired()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Data the server sends while we wait is read and dropped; only a zero or failed read
        // counts as closed.
        if (n <= 0)
            return true;
    }
    return false;
}

int statusOf(const QByteArray &answer)
{
    // Example: "HTTP/1.1 404 Not Found" splits into "HTTP/1.1", "404", … and gives 404; a first
    // word without "HTTP/" gives 0.
    const QList<QByteArray> first = answer.left(answer.indexOf('\r')).split(' ');
    return first.size() >= 2 && first[0].startsWith("HTTP/") ? first[1].toInt() : 0;
}

QByteArray bodyOf(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // Everything after the first blank line; an answer with no header end gives an empty body.
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

QByteArray exchange(int port, const QByteArray &request, int timeoutMs)
{
    // The connection closes as exchange returns; if it never connected, send fails and the result
    // is empty.
    RawConnection connection(port);
    if (!connection.send(request))
        return {};
    return connection.receive(timeoutMs);
}
