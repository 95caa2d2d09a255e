#include "alpaca/Discovery.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace alpaca {

namespace {
const QByteArray kQuestion = QByteArrayLiteral("alpacadiscovery1");
const QHostAddress kIpv6Group(QStringLiteral("ff12::a1:9aca"));
} // namespace

Discovery::Discovery(int alpacaPort, QObject *parent) : QObject(parent), alpacaPort_(alpacaPort) {}

Discovery::~Discovery() = default;

std::optional<int> Discovery::listen(const QHostAddress &httpAddress, int port)
{
    if (httpAddress.isLoopback()) {
        QUdpSocket *socket = open(httpAddress, port);
        return socket ? std::optional(int(socket->localPort())) : std::nullopt;
    }
    QUdpSocket *ipv4 = open(QHostAddress(QHostAddress::AnyIPv4), port);
    if (!ipv4)
        return std::nullopt;
    // The same port for IPv6, where the machine has it; discovery over IPv4
    // goes on without.
    if (QUdpSocket *ipv6 = open(QHostAddress(QHostAddress::AnyIPv6), ipv4->localPort()))
        ipv6->joinMulticastGroup(kIpv6Group);
    return ipv4->localPort();
}

QUdpSocket *Discovery::open(const QHostAddress &address, int port)
{
    auto *socket = new QUdpSocket(this);
    // Other Alpaca servers on this machine listen on the same port.
    if (!socket->bind(address, quint16(port), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete socket;
        return nullptr;
    }
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { answer(socket); });
    sockets_.push_back(socket);
    return socket;
}

void Discovery::answer(QUdpSocket *socket)
{
    const QByteArray reply =
        QJsonDocument(QJsonObject{{QStringLiteral("AlpacaPort"), alpacaPort_}}).toJson(QJsonDocument::Compact);
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram(256);
        if (datagram.data().startsWith(kQuestion))
            socket->writeDatagram(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace alpaca
