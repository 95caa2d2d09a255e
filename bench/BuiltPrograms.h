// The servers the benchmark starts as children, as their tests start them:
// from the path in an environment variable, which names the one built
// beside the benchmark unless the caller named another.
#pragma once

#include <QCoreApplication>
#include <QDir>

namespace bench {

inline void useBuiltProgram(const char *variable, const QString &name)
{
    if (qEnvironmentVariableIsEmpty(variable))
        qputenv(variable, QDir(QCoreApplication::applicationDirPath()).filePath(name).toLocal8Bit());
}

inline void useBuiltAlpacaServer()
{
    useBuiltProgram("NELVARIS_ALPACA_SERVER", QStringLiteral("nelvaris-alpaca"));
}

inline void useBuiltIndiDriver()
{
    useBuiltProgram("NELVARIS_INDI_DRIVER", QStringLiteral("indi_nelvaris_focus"));
}

} // namespace bench
