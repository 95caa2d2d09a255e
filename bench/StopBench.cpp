// How soon the motor is off after a stop while every micrometer reading
// takes 150 ms (ZELCOR_SIM_MIC_BLOCK_MS): the Alpaca server's Halt and the
// INDI driver's abort, each during a move to a position (which reads the
// micrometer all along its runs), from the simulated focuser's call log.
#include "Benchmarks.h"
#include "BuiltPrograms.h"
#include "Stats.h"

#include "DriverProcess.h"
#include "PropertyNames.h"
#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QThread>

namespace bench {

namespace {
constexpr int kStops = 10;
constexpr char kSlowReadingMs[] = "150";
// How long a move runs before it is stopped: a few readings in.
constexpr int kRunBeforeStopMs = 400;

QString row(const QString &what, const QList<double> &ms)
{
    if (ms.isEmpty())
        return QStringLiteral("%1 (no figures: the program did not start, connect or move)\n").arg(what, -44);
    return QStringLiteral("%1 %2 %3 %4\n")
        .arg(what, -44)
        .arg(percentile(ms, 0.5), 8, 'f', 2)
        .arg(percentile(ms, 0.99), 8, 'f', 2)
        .arg(maximum(ms), 8, 'f', 2);
}

// The motor's run in the log, less what ran before the stop was sent.
std::optional<double> offAfterStop(const QList<SimCall> &calls, double beforeStopMs)
{
    const QList<MotorRun> runs = motorRuns(calls);
    if (runs.isEmpty() || !runs.last().offMs)
        return std::nullopt;
    return *runs.last().offMs - runs.last().onMs - beforeStopMs;
}

QList<double> alpacaHalts()
{
    useBuiltAlpacaServer();
    ServerProcess server;
    // The first move calibrates at ordinary speed; the model is kept.
    const std::optional<int> from = server.startCalibrated();
    server.process().terminate();
    if (!from || !server.waitForExit())
        return {};
    server.setEnvironment(QStringLiteral("ZELCOR_SIM_MIC_BLOCK_MS"), QLatin1String(kSlowReadingMs));
    if (!server.start() || !server.connect())
        return {};
    QList<double> ms;
    for (int i = 0; i < kStops; ++i) {
        const qint64 logSize = server.simLogSize();
        server.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(i % 2 ? *from : *from + 30000));
        if (!server.waitForMotorOn(5000, logSize))
            return ms;
        QElapsedTimer sinceOn;
        sinceOn.start();
        QThread::msleep(kRunBeforeStopMs);
        const double beforeHaltMs = double(sinceOn.nsecsElapsed()) / 1e6;
        server.put(QStringLiteral("halt"));
        if (const std::optional<double> off = offAfterStop(server.simCalls(), beforeHaltMs))
            ms.append(*off);
        server.waitUntilStill(3000);
    }
    return ms;
}

QList<double> indiAborts()
{
    using namespace indinames;
    useBuiltIndiDriver();
    QByteArray calibrated;
    {
        DriverProcess first;
        if (!first.start() || !first.connectSimulated())
            return {};
        calibrated = first.calibrate();
    }
    DriverProcess driver({{QStringLiteral("ZELCOR_SIM_MIC_BLOCK_MS"), QLatin1String(kSlowReadingMs)}});
    if (calibrated.isEmpty() || !driver.useConfiguration(calibrated) || !driver.start() || !driver.connectSimulated())
        return {};
    const double start = driver.latest(kAbsolute)->number(kAbsoluteValue);
    QList<double> ms;
    for (int i = 0; i < kStops; ++i) {
        driver.newNumber(kAbsolute, {{kAbsoluteValue, i % 2 ? start : start + 30000}});
        if (!driver.waitForMotorOn())
            return ms;
        QElapsedTimer sinceOn;
        sinceOn.start();
        QThread::msleep(kRunBeforeStopMs);
        const qsizetype mark = driver.mark();
        const double beforeAbortMs = double(sinceOn.nsecsElapsed()) / 1e6;
        driver.newSwitch(kAbort, QStringLiteral("ABORT"));
        driver.waitForEnd(kAbsolute, mark, 5000);
        if (const std::optional<double> off = offAfterStop(driver.simCalls(), beforeAbortMs))
            ms.append(*off);
    }
    return ms;
}
} // namespace

void stopsWithSlowReadings(QTextStream &out)
{
    out << QStringLiteral("Motor off after a stop, every micrometer reading taking %1 ms, ms\n").arg(kSlowReadingMs)
        << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QString(), -44)
               .arg(QStringLiteral("p50"), 8)
               .arg(QStringLiteral("p99"), 8)
               .arg(QStringLiteral("max"), 8);
    out.flush();
    out << row(QStringLiteral("Alpaca Halt during a move, %1 times").arg(kStops), alpacaHalts());
    out.flush();
    out << row(QStringLiteral("INDI abort during a move, %1 times").arg(kStops), indiAborts());
    out << "(from the simulated focuser's call log; the goal is 20 ms whatever the reading in flight)\n\n";
    out.flush();
}

} // namespace bench
