// Answers Alpaca discovery: the datagram "alpacadiscovery1" (exactly that) to
// the discovery port (32227) gets {"AlpacaPort":N} back, to the address it
// came from.
//
// As the Alpaca API asks, the socket lies on the wildcard address, opened
// with SO_REUSEADDR and SO_REUSEPORT, so that broadcasts reach it and other
// Alpaca servers on this machine can share the port. What it answers follows
// where the HTTP server can be reached, judged by where each datagram was
// sent (IP_PKTINFO, IPV6_RECVPKTINFO):
//   - HTTP on a loopback address: only datagrams to a loopback address
//     (127.0.0.1, the loopback adapter's broadcast 127.255.255.255, ::1), so
//     a server kept to this machine is not found from others;
//   - HTTP on one address: only datagrams that came in on its interface;
//   - HTTP on the wildcard address: every datagram.
// IPv6 is answered where the HTTP server is on IPv6 (the wildcard "::", ::1
// or an IPv6 address), unicast and through the multicast group
// ff12::a1:9aca.
#pragma once

#include <QHostAddress>
#include <QObject>

#include <optional>
#include <vector>

class QSocketNotifier;

namespace alpaca {

// Whether a datagram that arrived at `destination` on the interface
// `interfaceIndex` may be answered by a server whose HTTP side is bound to
// `httpAddress`; `httpInterface` is the index of the interface that holds
// that address (0 when it is a loopback or the wildcard address).
bool discoveryReachable(const QHostAddress &httpAddress, int httpInterface, const QHostAddress &destination,
                        int interfaceIndex);
// Whether `datagram` (of `size` bytes, as received) is the discovery
// question itself.
bool isDiscoveryQuestion(const QByteArray &datagram, qsizetype size);

class Discovery : public QObject {
public:
    Discovery(int alpacaPort, QObject *parent = nullptr);
    ~Discovery() override;

    // Starts listening on `port` (0: one the system picks) with the HTTP
    // server's bind address in mind; the port bound, or nothing with
    // error() saying why (another program holds the port and does not share
    // it, say).
    std::optional<int> listen(const QHostAddress &httpAddress, int port);
    QString error() const { return error_; }

private:
    struct Socket {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
    };
    // A socket of this family on the wildcard address; the port bound.
    std::optional<int> open(int family, int port);
    void joinGroup(int fd, int interfaceIndex);
    void answer(int fd);

    int alpacaPort_;
    QHostAddress httpAddress_;
    int httpInterface_ = 0;
    std::vector<Socket> sockets_;
    QString error_;
};

} // namespace alpaca
