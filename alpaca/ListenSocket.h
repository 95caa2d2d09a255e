// The HTTP server's listening socket, made by hand so that it is never
// shared: SO_REUSEADDR (a restart finds the port free at once) but never
// SO_REUSEPORT, so a second server on a port in use fails to start instead
// of taking every other request, a Halt among them.
#pragma once

#include <QString>

#include <optional>

namespace alpaca {

struct ListenSocket {
    int fd = -1;
    int port = 0; // the port bound (the one the system picked for 0)
};

// A socket listening on the address and port, or nothing with `error` saying
// why: for a port in use, which port and, where this user may see it, the
// program holding it.
std::optional<ListenSocket> listenOn(const QString &address, int port, QString &error);

// "nelvaris-alpaca (process 1234)" for the program listening on this TCP
// port, or empty when none of this user's programs is.
QString portHolder(int port);

// Lifts this process's open-file limit to its hard limit, so that the
// server can hold as many connections as it allows; the limit now.
int raiseOpenFileLimit();

} // namespace alpaca
