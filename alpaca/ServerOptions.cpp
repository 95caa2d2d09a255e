/*
 * Turns the command line into ServerOptions, printing any problem to stderr and setting exitCode
 * instead of throwing. parseOptions returns options only when every value given is valid. For help
 * or version it prints to stdout, sets exitCode to 0 and returns nothing; for an error, fail sets
 * it to 2. The caller tells a finished run from a failed one by exitCode after an empty result.
 */
#include "alpaca/ServerOptions.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <QRegularExpression>

#include <cstdio>

namespace alpaca {

namespace {
std::optional<int> portNumber(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // The range 0..65535 is inclusive, and 0 is kept so that the system picks a port; "70000" and
    // "abc" give nothing.
    return ok && port >= 0 && port <= 65535 ? std::optional(port) : std::nullopt;
}

std::optional<ServerOptions> fail(const QString &why, int &exitCode)
{
    std::fprintf(stderr, "nelvaris-alpaca: %s\n", qPrintable(why));
    // 2 marks a usage error, apart from 0 for help or version.
    exitCode = 2;
    return std::nullopt;
}
} // namespace

std::optional<ServerOptions> parseOptions(const QStringList &arguments, int &exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the Nelvaris focuser to Alpaca clients over the network."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Listen on this address (default 127.0.0.1; 0.0.0.0 for every IPv4 "
                                                 "address)."),
                                  QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The HTTP port (default 11111; 0 picks one)."),
                                  QStringLiteral("port"));
    const QCommandLineOption discoveryPort(QStringLiteral("discovery-port"),
                                           QStringLiteral("The discovery port (default 32227; 0 picks one)."),
                                           QStringLiteral("port"));
    const QCommandLineOption noDiscovery(QStringLiteral("no-discovery"), QStringLiteral("Do not answer discovery."));
    const QCommandLineOption simulate(QStringLiteral("simulate"), QStringLiteral("Use the simulated focuser."));
    const QCommandLineOption adapter(QStringLiteral("adapter"), QStringLiteral("The adapter library's path."),
                                     QStringLiteral("path"));
    const QCommandLineOption hostName(QStringLiteral("host-name"),
                                      QStringLiteral("A name clients reach this machine by, besides its own and "
                                                     "localhost (repeatable). Requests naming any other host are "
                                                     "refused."),
                                      QStringLiteral("name"));
    parser.addOptions({bind, port, discoveryPort, noDiscovery, simulate, adapter, hostName});
    // parse rather than process, so an unknown option returns here instead of the parser ending
    // the program.
    if (!parser.parse(arguments))
        return fail(parser.errorText(), exitCode);
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        std::fputs(qPrintable(parser.isSet(QStringLiteral("help"))
                                  ? parser.helpText()
                                  : QStringLiteral("nelvaris-alpaca %1\n").arg(QLatin1String(NELVARIS_VERSION))),
                   stdout);
        exitCode = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), exitCode);

    ServerOptions options;
    if (parser.isSet(bind))
        options.bindAddress = parser.value(bind);
    // Checked even when --bind is absent, so the default bindAddress must itself parse as an
    // address.
    if (QHostAddress(options.bindAddress).isNull())
        return fail(QStringLiteral("--bind needs an IP address, not %1").arg(options.bindAddress), exitCode);
    // Both port options share one loop through pointers to the option and its target field; the
    // error names the option by its first name, as in --discovery-port.
    for (const auto &[option, target] :
         {std::pair{&port, &options.port}, std::pair{&discoveryPort, &options.discoveryPort}}) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<int> number = portNumber(parser.value(*option));
        if (!number)
            return fail(QStringLiteral("--%1 needs a port number 0..65535").arg(option->names().first()), exitCode);
        *target = *number;
    }
    options.discovery = !parser.isSet(noDiscovery);
    options.simulate = parser.isSet(simulate);
    // The value of an unset option is empty, so adapterPath is empty without --adapter.
    options.adapterPath = parser.value(adapter);
    // A letter or digit first, then up to 252 letters, digits, dots or hyphens, 253 characters at
    // most; "box.lan" passes, "-box" and "box_1" do not.
    static const QRegularExpression hostNameForm(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$"));
    for (const QString &name : parser.values(hostName)) {
        if (!hostNameForm.match(name).hasMatch())
            return fail(
                QStringLiteral("--host-name needs a host name (letters, digits, dots and hyphens), not %1").arg(name),
                exitCode);
        // Each repeat of --host-name adds one name, in order; the first invalid name ends parsing.
        options.hostNames.append(name);
    }
    return options;
}

} // namespace alpaca
