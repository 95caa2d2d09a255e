// The Alpaca server's figures: the round trip of Position and IsMoving
// requests on localhost while a move runs, and how soon the motor is off
// after Halt, from the simulated focuser's call log.
#include "Benchmarks.h"
#include "Stats.h"

#include "ServerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace bench {

namespace {
constexpr int kRequestsPerMember = 1000;
constexpr int kHalts = 10;

// Keeps a long move running: a new one whenever the last has ended.
void keepMoving(ServerProcess &server, int from, bool &up)
{
    if (server.get(QStringLiteral("ismoving")).value().toBool())
        return;
    up = !up;
    server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(up ? from + 30000 : from));
}

QString row(const QString &what, const QList<double> &ms)
{
    return QStringLiteral("%1 %2 %3 %4\n")
        .arg(what, -34)
        .arg(percentile(ms, 0.5), 8, 'f', 2)
        .arg(percentile(ms, 0.99), 8, 'f', 2)
        .arg(maximum(ms), 8, 'f', 2);
}

// Round trips of GETs of `member`, ms, while the focuser moves.
QList<double> roundTrips(ServerProcess &server, const QString &member, int from)
{
    QList<double> ms;
    bool up = false;
    QElapsedTimer timer;
    for (int i = 0; i < kRequestsPerMember; ++i) {
        if (i % 50 == 0)
            keepMoving(server, from, up);
        timer.start();
        const Reply reply = server.get(member);
        ms.append(double(timer.nsecsElapsed()) / 1e6);
        if (reply.errorNumber() != 0)
            return {};
    }
    return ms;
}

// From the motor's start to its stop, less what ran before Halt was sent.
QList<double> haltLatencies(ServerProcess &server, int from)
{
    QList<double> ms;
    for (int i = 0; i < kHalts; ++i) {
        server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(i % 2 ? from : from + 30000));
        if (!server.waitForMotorOn())
            return ms;
        QElapsedTimer sinceOn;
        sinceOn.start();
        QThread::msleep(100);
        const double beforeHaltMs = double(sinceOn.nsecsElapsed()) / 1e6;
        server.put(QStringLiteral("halt"));
        server.waitUntilStill(2000);
        const QList<MotorRun> runs = motorRuns(server.simCalls());
        if (!runs.isEmpty() && runs.last().offMs)
            ms.append(*runs.last().offMs - runs.last().onMs - beforeHaltMs);
        QThread::msleep(200);
    }
    return ms;
}
} // namespace

void alpacaRoundTrips(QTextStream &out)
{
    if (qEnvironmentVariableIsEmpty("NELVARIS_ALPACA_SERVER"))
        qputenv("NELVARIS_ALPACA_SERVER",
                QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("nelvaris-alpaca")).toLocal8Bit());
    ServerProcess server;
    const std::optional<int> from = server.start() && server.connect() ? server.position() : std::nullopt;
    // The first move calibrates.
    if (!from || !server.moveTo(*from + 100, 30000)) {
        out << "Alpaca server: did not start, connect or move\n\n";
        return;
    }
    out << "Alpaca server on 127.0.0.1, ms\n"
        << QStringLiteral("%1 %2 %3 %4\n").arg(QString(), -34).arg(QStringLiteral("p50"), 8).arg(QStringLiteral("p99"), 8).arg(QStringLiteral("max"), 8);
    for (const QString &member : {QStringLiteral("position"), QStringLiteral("ismoving")})
        out << row(QStringLiteral("GET %1 during a move, %2 times").arg(member).arg(kRequestsPerMember),
                   roundTrips(server, member, *from));
    server.put(QStringLiteral("halt"));
    server.waitUntilStill();
    out << row(QStringLiteral("motor off after Halt, %1 times").arg(kHalts), haltLatencies(server, *from));
    out << "(round trips through one kept-alive connection; the goal is p99 <= 5 ms)\n\n";
    out.flush();
}

} // namespace bench
