/*
 * Answers Alpaca discovery questions over UDP with a small JSON reply that carries the HTTP port.
 * listen() opens one non-blocking socket per family on the wildcard address, then joins the IPv6
 * group on the IPv6 socket. A QSocketNotifier on each socket calls answer(), which drains the
 * socket. answer() sends a reply only when the datagram is exactly the question and
 * discoveryReachable() accepts its destination and interface. listen() must run before any answer,
 * because it records the HTTP address and interface that the check relies on.
 */
#include "alpaca/Discovery.h"

#include <QNetworkInterface>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace alpaca {

namespace {
// The datagram must equal these bytes exactly, with no trailing bytes or newline.
const QByteArray kQuestion = QByteArrayLiteral("alpacadiscovery1");
const char kIpv6Group[] = "ff12::a1:9aca";

bool isWildcard(const QHostAddress &address)
{
    return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6)
           || address == QHostAddress(QHostAddress::Any);
}

// The index of the interface that holds this address (the loopback
// interface for a loopback address), 0 when none does.
int interfaceOf(const QHostAddress &address)
{
    // A loopback address matches the first loopback interface by its flag, whatever its exact
    // address; an address found on no interface gives 0, which discoveryReachable() never treats
    // as a matching interface.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (address.isLoopback() && interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return interface.index();
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().isEqual(address))
                return interface.index();
        }
    }
    return 0;
}

// Where the datagram was sent and the interface it came in on, from the
// packet information the socket was asked for.
void packetDestination(msghdr &message, QHostAddress &destination, int &interfaceIndex)
{
    // If no packet-info message is present, destination stays null and interfaceIndex stays at the
    // caller's 0; if several are present, the last one wins.
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            destination = QHostAddress(ntohl(info.ipi_addr.s_addr));
            interfaceIndex = info.ipi_ifindex;
        } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
            in6_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            destination = QHostAddress(info.ipi6_addr.s6_addr);
            interfaceIndex = int(info.ipi6_ifindex);
        }
    }
}
} // namespace

bool discoveryReachable(const QHostAddress &httpAddress, int httpInterface, const QHostAddress &destination,
                        int interfaceIndex)
{
    if (isWildcard(httpAddress))
        return true;
    // The discovery group reaches every interface: taken only on the one
    // the HTTP server is on.
    const bool onHttpInterface = httpInterface != 0 && interfaceIndex == httpInterface;
    // A loopback HTTP server answers unicast to 127.x.x.x or ::1, and multicast only when it
    // arrives on the HTTP server's own interface.
    if (httpAddress.isLoopback())
        return destination.isLoopback() || (destination.isMulticast() && onHttpInterface);
    // Matching the exact destination address still answers unicast to the HTTP address when the
    // interface could not be matched.
    return onHttpInterface || destination.isEqual(httpAddress);
}

bool isDiscoveryQuestion(const QByteArray &datagram, qsizetype size)
{
    // The size is checked first because the buffer is one byte longer than the question. A 16-byte
    // receive is compared through left(16), so the spare byte is ignored.
    return size == kQuestion.size() && datagram.left(size) == kQuestion;
}

Discovery::Discovery(int alpacaPort, QObject *parent) : QObject(parent), alpacaPort_(alpacaPort) {}

Discovery::~Discovery()
{
    // Each notifier is deleted before its descriptor is closed, so no notifier is left watching a
    // closed descriptor.
    for (const Socket &socket : sockets_) {
        delete socket.notifier;
        ::close(socket.fd);
    }
}

std::optional<int> Discovery::listen(const QHostAddress &httpAddress, int port)
{
    httpAddress_ = httpAddress;
    httpInterface_ = isWildcard(httpAddress) ? 0 : interfaceOf(httpAddress);
    const bool ipv6 = httpAddress.protocol() == QAbstractSocket::IPv6Protocol;
    // "::" takes IPv4 clients too, as the HTTP server does there.
    const bool ipv4 = !ipv6 || isWildcard(httpAddress);
    std::optional<int> bound;
    // An IPv4 failure fails the whole call, and nothing is left open.
    if (ipv4) {
        bound = open(AF_INET, port);
        if (!bound)
            return std::nullopt;
    }
    if (ipv6) {
        // The IPv6 socket asks for the port IPv4 actually got. With port 0, IPv4 might get 40123,
        // and IPv6 then binds 40123 as well.
        const std::optional<int> bound6 = open(AF_INET6, bound.value_or(port));
        if (!bound6)
            return bound; // IPv4 discovery goes on without
        bound = bound6;
        // open() has just pushed the IPv6 socket, so it is the last entry.
        const int fd = sockets_.back().fd;
        // With a known HTTP interface, only that interface joins the group; otherwise every
        // interface that is up joins.
        if (httpInterface_ != 0) {
            joinGroup(fd, httpInterface_);
        } else {
            for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
                if (interface.flags().testFlag(QNetworkInterface::IsUp))
                    joinGroup(fd, interface.index());
            }
        }
    }
    return bound;
}

std::optional<int> Discovery::open(int family, int port)
{
    // Non-blocking, so the receive loop in answer() ends with EAGAIN instead of waiting.
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const int on = 1;
    // As the Alpaca API asks: other Alpaca servers here share the port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        // The packet information gives answer() each datagram's destination and arrival interface.
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        auto *in = reinterpret_cast<sockaddr_in *>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        in->sin_port = htons(quint16(port));
        length = sizeof(sockaddr_in);
    } else {
        // IPv6-only, so this socket and the IPv4 socket on the same port do not both receive IPv4
        // datagrams.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        in6->sin6_port = htons(quint16(port));
        length = sizeof(sockaddr_in6);
    }
    // getsockname() reports the port the system chose when 0 was asked.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error_ = errno == EADDRINUSE ? QStringLiteral("another program holds the port and does not share it")
                                     : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return std::nullopt;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // The lambda captures the descriptor, so each notifier drains its own socket.
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] { answer(fd); });
    sockets_.push_back({fd, notifier});
    return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in *>(&address)->sin_port
                                   : reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
}

void Discovery::joinGroup(int fd, int interfaceIndex)
{
    ipv6_mreq request{};
    inet_pton(AF_INET6, kIpv6Group, &request.ipv6mr_multiaddr);
    request.ipv6mr_interface = unsigned(interfaceIndex);
    // An interface without multicast simply is not joined.
    setsockopt(fd, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &request, sizeof request);
}

void Discovery::answer(int fd)
{
    // Compact: no larger than it needs to be.
    const QByteArray reply = QByteArrayLiteral("{\"AlpacaPort\":") + QByteArray::number(alpacaPort_) + '}';
    // Room for the question and a byte more: a longer datagram is cut
    // short and marked so, and not answered.
    QByteArray buffer(kQuestion.size() + 1, Qt::Uninitialized);
    // Reads until recvmsg() fails, so one activation answers every datagram already queued.
    for (;;) {
        sockaddr_storage sender{};
        iovec part{buffer.data(), size_t(buffer.size())};
        alignas(cmsghdr) char control[256];
        msghdr message{};
        message.msg_name = &sender;
        // The length is reset on each pass because recvmsg() shrinks it to the sender's size,
        // which sendto() then reuses.
        message.msg_namelen = sizeof sender;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd, &message, 0);
        if (size < 0)
            return; // nothing more waiting (EAGAIN), or an error the next datagram may not have
        // A datagram longer than the 17-byte buffer, say 20 bytes, sets MSG_TRUNC and is skipped
        // even if it begins with the question.
        if ((message.msg_flags & MSG_TRUNC) || !isDiscoveryQuestion(buffer, size))
            continue;
        QHostAddress destination;
        int interfaceIndex = 0;
        packetDestination(message, destination, interfaceIndex);
        // A datagram the HTTP server could not be reached from gets no reply, and the loop moves
        // on to the next one.
        if (!discoveryReachable(httpAddress_, httpInterface_, destination, interfaceIndex))
            continue;
        ::sendto(fd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<const sockaddr *>(&sender),
                 message.msg_namelen);
    }
}

} // namespace alpaca
