// nelvaris-alpaca: the focuser as an Alpaca device over HTTP, found by
// discovery, until a signal ends it (the motor is switched off first).
#include "alpaca/Discovery.h"
#include "alpaca/FocuserDevice.h"
#include "alpaca/HttpServer.h"
#include "alpaca/ServerOptions.h"
#include "focuser/MotorSafety.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nelvaris-alpaca"));
    int exitCode = 0;
    const std::optional<alpaca::ServerOptions> options = alpaca::parseOptions(app.arguments(), exitCode);
    if (!options)
        return exitCode;

    // Never destroyed: the signal's thread or an exit handler may reach for
    // it to switch the motor off until the very end. Set up before any other
    // thread starts, so that every later one leaves the signals to it.
    auto *device = new alpaca::FocuserDevice({options->adapterPath, options->simulate});
    // A stop signal (Ctrl-Z) halts the move first; once continued, the
    // focuser stands still and IsMoving says so.
    auto interrupt = [device] {
        if (device->isMoving().value == QJsonValue(true))
            std::fputs("nelvaris-alpaca: stopped by a signal: the move was interrupted and the motor switched off\n",
                       stderr);
        device->halt();
    };
    switchOffBeforeExit([device] { device->shutDown(); }, interrupt);
    // A client that goes away while its answer is written is no reason to end.
    std::signal(SIGPIPE, SIG_IGN);

    alpaca::HttpServer http(*device, options->hostNames);
    const std::optional<int> port = http.bind(options->bindAddress, options->port);
    if (!port) {
        std::fprintf(stderr, "nelvaris-alpaca: cannot listen on %s: %s\n", qPrintable(options->bindAddress),
                     qPrintable(http.bindError()));
        return 1;
    }
    std::printf("nelvaris-alpaca: Alpaca API on %s port %d\n", qPrintable(options->bindAddress), *port);

    alpaca::Discovery discovery(*port);
    if (options->discovery) {
        const std::optional<int> discoveryPort =
            discovery.listen(QHostAddress(options->bindAddress), options->discoveryPort);
        // Clients can still be given the address by hand: no reason to end.
        if (!discoveryPort)
            std::fprintf(stderr, "nelvaris-alpaca: warning: no discovery on UDP port %d: %s; serving on without it\n",
                         options->discoveryPort, qPrintable(discovery.error()));
        else
            std::printf("nelvaris-alpaca: discovery on UDP port %d\n", *discoveryPort);
    }
    if (!http.start()) {
        std::fprintf(stderr, "nelvaris-alpaca: the HTTP server did not start\n");
        return 1;
    }
    std::fflush(stdout);
    return app.exec();
}
