// The Alpaca server's figures: the round trip of Position and IsMoving
// requests on localhost while a move runs, and how soon the motor is off
// after Halt, from the simulated focuser's call log; the same Halt from a new
// connection while hundreds of others sit idle or trickle their requests in,
// and Position's round trip with a hundred clients polling it; Halt while a
// settings save waits for a slow disk, and through a crowd of 4,400 idle
// connections from four addresses.
#include "Benchmarks.h"
#include "BuiltPrograms.h"
#include "Stats.h"

#include "ClientLoad.h"
#include "ServerProcess.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QLockFile>
#include <QThread>

#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <vector>

namespace bench {

namespace {
constexpr int kRequestsPerMember = 1000;
constexpr int kHalts = 10;
constexpr int kLoadedHalts = 20;
constexpr int kPollingClients = 100;
constexpr int kPollingMs = 100; // 10 Hz
constexpr int kPollingSeconds = 5;
constexpr int kCrowdPerAddress = 1100;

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

// The i-th move of a series, to `from` and 3 units beyond it by turns, up to
// the motor's start: false when the motor does not start.
bool startMoveAway(ServerProcess &server, int from, int i)
{
    const qint64 logSize = server.simLogSize();
    server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(i % 2 ? from : from + 30000));
    return server.waitForMotorOn(5000, logSize);
}

// From the motor's start to its stop, less what ran before Halt was sent.
QList<double> haltLatencies(ServerProcess &server, int from)
{
    QList<double> ms;
    for (int i = 0; i < kHalts; ++i) {
        if (!startMoveAway(server, from, i))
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
struct HaltFigures {
    QList<double> off;      // the motor's stop after Halt was sent
    QList<double> answered; // Halt's answer after it was sent
};

// Halt from a new connection while `idle` connections send nothing and
// `slow` trickle a request in, each load opened anew for every Halt (the
// server closes a connection 10 s after it last answered it).
HaltFigures haltsUnderLoad(ServerProcess &server, int from, int idle, int slow)
{
    HaltFigures figures;
    const QByteArray halt = "PUT /api/v1/focuser/0/halt HTTP/1.1\r\nHost: 127.0.0.1:"
                            + QByteArray::number(server.port()) + "\r\nContent-Length: 0\r\n\r\n";
    for (int i = 0; i < kLoadedHalts; ++i) {
        if (!startMoveAway(server, from, i))
            return figures;
        QElapsedTimer sinceOn;
        sinceOn.start();
        const auto idlers = idleClients(server.port(), idle);
        const SlowClients slowcoaches(server.port(), slow);
        QThread::msleep(100);
        RawConnection newcomer(server.port());
        QElapsedTimer answered;
        answered.start();
        const double beforeHaltMs = double(sinceOn.nsecsElapsed()) / 1e6;
        newcomer.send(halt);
        if (statusOf(newcomer.receive(5000)) == 200)
            figures.answered.append(double(answered.nsecsElapsed()) / 1e6);
        server.waitUntilStill(2000);
        const QList<MotorRun> runs = motorRuns(server.simCalls());
        if (!runs.isEmpty() && runs.last().offMs)
            figures.off.append(*runs.last().offMs - runs.last().onMs - beforeHaltMs);
        QThread::msleep(200);
    }
    return figures;
}

// Position's round trips, ms, of clients that each ask ten times a second
// on a connection of their own.
QList<double> pollingRoundTrips(int port)
{
    QList<double> all;
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < kPollingClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            QList<double> mine;
            QThread::msleep(c * kPollingMs / kPollingClients); // spread over the period
            QElapsedTimer timer;
            for (int i = 0; i < kPollingSeconds * 1000 / kPollingMs; ++i) {
                timer.start();
                if (client.Get("/api/v1/focuser/0/position"))
                    mine.append(double(timer.nsecsElapsed()) / 1e6);
                QThread::msleep(std::max<qint64>(0, kPollingMs - timer.elapsed()));
            }
            const std::lock_guard lock(mutex);
            all += mine;
        });
    }
    for (std::thread &client : clients)
        client.join();
    return all;
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Halts while a setup form's save waits for server.ini's lock, which this
// process holds as another server would.
HaltFigures haltsDuringASlowSave(ServerProcess &server, int from)
{
    QLockFile held(server.settingsPath() + QStringLiteral(".lock"));
    if (!held.tryLock(0))
        return {};
    const QByteArray form = "maxsteps=127000&zeroreading=0&approach=below&tolerance=1&micronsperunit=1000&formtoken="
                            + server.formToken().toLatin1();
    RawConnection poster(server.port());
    poster.send("POST /setup/v1/focuser/0/setup HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nContent-Length: "
                + QByteArray::number(form.size()) + "\r\n\r\n" + form);
    QThread::msleep(200);
    return haltsUnderLoad(server, from, 0, 0);
}

// Halts while 1,100 idle connections from each of 127.0.0.2 to .5 hold more
// than the server takes in all.
HaltFigures haltsThroughACrowd(ServerProcess &server, int from)
{
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        for (int i = 0; i < kCrowdPerAddress; ++i)
            crowd.push_back(std::make_unique<RawConnection>(server.port(), address, RawConnection::Connect::DontWait));
    }
    QElapsedTimer opening;
    opening.start();
    for (const auto &connection : crowd)
        connection->established(int(std::max<qint64>(1, 5000 - opening.elapsed())));
    return haltsUnderLoad(server, from, 0, 0);
}
} // namespace

void alpacaRoundTrips(QTextStream &out)
{
    useBuiltAlpacaServer();
    ServerProcess server;
    const std::optional<int> from = server.start() && server.connect() ? server.position() : std::nullopt;
    // The first move calibrates.
    if (!from || !server.moveTo(*from + 100, 30000)) {
        out << "Alpaca server: did not start, connect or move\n\n";
        return;
    }
    out << "Alpaca server on 127.0.0.1, ms\n"
        << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QString(), -34)
               .arg(QStringLiteral("p50"), 8)
               .arg(QStringLiteral("p99"), 8)
               .arg(QStringLiteral("max"), 8);
    for (const QString &member : {QStringLiteral("position"), QStringLiteral("ismoving")})
        out << row(QStringLiteral("GET %1 during a move, %2 times").arg(member).arg(kRequestsPerMember),
                   roundTrips(server, member, *from));
    server.put(QStringLiteral("halt"));
    server.waitUntilStill();
    out << row(QStringLiteral("motor off after Halt, %1 times").arg(kHalts), haltLatencies(server, *from));
    raiseOpenFileLimit();
    for (const auto &[idle, slow] : {std::pair{200, 20}, std::pair{1000, 0}}) {
        const HaltFigures figures = haltsUnderLoad(server, *from, idle, slow);
        const QString load = QStringLiteral("%1 idle+%2 slow").arg(idle).arg(slow);
        out << row(QStringLiteral("Halt: motor off, %1").arg(load), figures.off)
            << row(QStringLiteral("Halt: answered, %1").arg(load), figures.answered);
    }
    const HaltFigures saving = haltsDuringASlowSave(server, *from);
    out << row(QStringLiteral("Halt: motor off, a slow save"), saving.off)
        << row(QStringLiteral("Halt: answered, a slow save"), saving.answered);
    const HaltFigures crowded = haltsThroughACrowd(server, *from);
    out << row(QStringLiteral("Halt: motor off, 4400 from 4 addr."), crowded.off)
        << row(QStringLiteral("Halt: answered, 4400 from 4 addr."), crowded.answered);
    out << row(QStringLiteral("GET position, %1 clients at 10 Hz").arg(kPollingClients),
               pollingRoundTrips(server.port()));
    out << "(round trips through kept-alive connections, the goal p99 <= 5 ms; Halt from a new connection,\n"
           " the goal p99 <= 20 ms whatever else is connected)\n\n";
    out.flush();
}

} // namespace bench
