// Answers Alpaca discovery: a datagram "alpacadiscovery1" to the discovery
// port (32227) gets {"AlpacaPort": N} back, to the address it came from.
// Bound to the loopback address when the HTTP server is, so that a server
// kept to this machine is not found from others; otherwise on every IPv4
// address (broadcasts reach it) and, when IPv6 is there, on every IPv6
// address in the discovery multicast group ff12::a1:9aca.
#pragma once

#include <QHostAddress>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class QUdpSocket;

namespace alpaca {

class Discovery : public QObject {
public:
    Discovery(int alpacaPort, QObject *parent = nullptr);
    ~Discovery() override;

    // Starts listening on `port` (0: one the system picks) with the HTTP
    // server's bind address in mind; the port bound, or nothing.
    std::optional<int> listen(const QHostAddress &httpAddress, int port);

private:
    QUdpSocket *open(const QHostAddress &address, int port);
    void answer(QUdpSocket *socket);

    int alpacaPort_;
    std::vector<QUdpSocket *> sockets_;
};

} // namespace alpaca
