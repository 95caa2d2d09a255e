/*
 * Opens the server's TCP listening socket with plain POSIX calls and, when binding fails because
 * the port is taken, names the local process holding it by reading the kernel's /proc tables.
 * listenOn builds an IPv4 or IPv6 socket address from the text address, binds and listens, then
 * reads back the port actually bound. portHolder maps the port to listening socket inodes through
 * listeningInodes, then scans each process's descriptor links for one pointing at such an inode.
 * raiseOpenFileLimit stands apart and only adjusts the process's descriptor limit.
 */
#include "alpaca/ListenSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace alpaca {

namespace {
// The queue length passed to listen(); the kernel may cap it lower.
constexpr int kBacklog = 256;

// The inodes of sockets listening on this TCP port, from the kernel's tables.
QStringList listeningInodes(int port)
{
    QStringList inodes;
    // Both tables are read because an IPv6 socket can hold the port too; a table that cannot be
    // opened is skipped, so the list may be empty.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            // simplified() collapses the runs of spaces that align the columns, so split(' ')
            // yields one field per column; only rows whose st column reads 0A are kept.
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() < 10 || fields[3] != "0A")
                continue;
            bool ok = false;
            // The local address ends in a hexadecimal port: ":2B67" parses in base 16 to 11111. A
            // failed parse gives 0 with ok false, so it never matches port 0.
            if (fields[1].split(':').value(1).toInt(&ok, 16) == port && ok)
                inodes.append(QString::fromLatin1(fields[9]));
        }
    }
    return inodes;
}
} // namespace

// Each inode becomes the "socket:[inode]" text that /proc/<pid>/fd links carry, and the first
// process found with such a link is named. Processes whose fd directory this user cannot list
// contribute nothing, so the result can be empty even when the port is held.
QString portHolder(int port)
{
    const QStringList inodes = listeningInodes(port);
    if (inodes.isEmpty())
        return {};
    QStringList wanted;
    for (const QString &inode : inodes)
        wanted.append(QStringLiteral("socket:[%1]").arg(inode));
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries that are not numbers, such as self, give 0 from toInt and are skipped.
        if (pid.toInt() <= 0)
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            // The link target ends in socket:[inode]; only its last '/' section is compared with
            // the wanted list.
            if (!wanted.contains(QFileInfo(fds.filePath(fd)).symLinkTarget().section(u'/', -1)))
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            // A process whose comm cannot be read is still reported, as "a program".
            const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed()
                                                                : QStringLiteral("a program");
            return QStringLiteral("%1 (process %2)").arg(name, pid);
        }
    }
    return {};
}

std::optional<ListenSocket> listenOn(const QString &address, int port, QString &error)
{
    const QHostAddress host(address);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(quint16(port));
        in->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        // Q_IPV6ADDR holds the 16 address bytes in network order, so they are copied unchanged.
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    } else {
        error = QStringLiteral("%1 is no IP address").arg(address);
        return std::nullopt;
    }
    // Close-on-exec keeps child processes from inheriting the socket; non-blocking keeps accept
    // from stalling the caller.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(fd, kBacklog) != 0) {
        // errno is saved before close() can overwrite it; listen() is reached only when bind()
        // succeeded.
        const int why = errno;
        ::close(fd);
        error = QStringLiteral("port %1 ").arg(port);
        if (why == EADDRINUSE) {
            // Only for EADDRINUSE is the holder looked up; other errors report the system's text.
            const QString holder = portHolder(port);
            error += holder.isEmpty() ? QStringLiteral("is in use") : QStringLiteral("is in use by %1").arg(holder);
        } else {
            error += QStringLiteral("cannot be bound: %1").arg(QString::fromLocal8Bit(std::strerror(why)));
        }
        return std::nullopt;
    }
    // Reading the address back gives the port the kernel chose when 0 was asked for;
    // sockaddr_storage fits either family.
    socklen_t boundLength = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &boundLength);
    const in_port_t bound = storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&storage)->sin_port
                                                         : reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port;
    return ListenSocket{fd, ntohs(bound)};
}

// Returns 1024 when the limit cannot be read. Otherwise it raises the soft limit to the hard one
// and reads it back, since setrlimit may fail and leave the old value, then caps the result at one
// million so that an unlimited hard limit still fits an int.
int raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur > 1'000'000 ? 1'000'000 : int(limit.rlim_cur);
}

} // namespace alpaca
