// The imaging programs' loop over Alpaca: Move to a target, poll IsMoving
// until False, repeat until Position equals the target.
#include "Benchmarks.h"
#include "BuiltPrograms.h"
#include "ClientLoopTable.h"

#include "ServerProcess.h"

namespace bench {

namespace {
class AlpacaLoopClient : public LoopClient {
public:
    // Started on a focuser with readings noisy by `noise` digits, connected
    // and calibrated by a first move; nothing when any of it failed.
    static std::unique_ptr<LoopClient> start(const QByteArray &noise)
    {
        useBuiltAlpacaServer();
        auto client = std::make_unique<AlpacaLoopClient>();
        ServerProcess &server = client->server_;
        server.setEnvironment(QStringLiteral("ZELCOR_SIM_NOISE"), QString::fromLatin1(noise));
        const std::optional<int> from = server.start() && server.connect() ? server.position() : std::nullopt;
        if (!from || !server.moveTo(*from + 100, 30000))
            return nullptr;
        return client;
    }

    std::optional<int> position() override { return server_.position(); }

    std::optional<int> move(int target, int timeoutMs) override
    {
        const Reply reply = server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target));
        if (reply.errorNumber() != 0 || !server_.waitUntilStill(timeoutMs))
            return std::nullopt;
        return server_.position();
    }

private:
    ServerProcess server_;
};
} // namespace

void alpacaClientLoop(QTextStream &out, int targets, SimulatorLibrary &sim)
{
    const LoopTable table{
        QStringLiteral("Alpaca client loop: Move, poll IsMoving, repeat until Position equals the target"),
        QStringLiteral("Move"), QStringLiteral("Position"), AlpacaLoopClient::start};
    clientLoopTable(out, table, targets, sim);
}

} // namespace bench
