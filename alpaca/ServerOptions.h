// The command line of nelvaris-alpaca.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace alpaca {

struct ServerOptions {
    static constexpr int kDefaultPort = 11111;
    static constexpr int kDiscoveryPort = 32227;

    // Alpaca has no authentication: only this machine, unless told.
    QString bindAddress = QStringLiteral("127.0.0.1");
    int port = kDefaultPort;            // 0: one the system picks
    int discoveryPort = kDiscoveryPort; // 0: one the system picks
    bool discovery = true;
    bool simulate = false;
    QString adapterPath;
    // Names the Host header may give besides an address, localhost and the
    // machine's own (--host-name, repeatable): an alias the observatory's
    // clients use for this machine.
    QStringList hostNames;
};

// The options, or nothing after printing the help, the version or what is
// wrong (exitCode then says how to end).
std::optional<ServerOptions> parseOptions(const QStringList &arguments, int &exitCode);

} // namespace alpaca
