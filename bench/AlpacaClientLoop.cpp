// The imaging programs' loop over Alpaca: Move to a target, poll IsMoving
// until False, repeat until Position equals the target.
#include "Benchmarks.h"
#include "BuiltPrograms.h"
#include "ClientLoopTable.h"

#include "ServerProcess.h"

namespace bench {

namespace {
// How often the client asks IsMoving while a move runs. Alpaca tells of a
// move's end only in the next answer, so the client finds it half an
// interval late on average: at 20 ms that was 2 to 3 % of the table's
// moves (median 1.07 over the true ideal against 1.04 at 2 ms), the
// client's time rather than the server's. The table measures the server;
// each question costs it about 0.06 ms.
constexpr int kPollMs = 2;

class AlpacaLoopClient : public LoopClient {
public:
    // Started on a simulated focuser of these parameters, connected and
    // calibrated by a first move; nothing when any of it failed.
    static std::unique_ptr<LoopClient> start(const SimulatorLibrary::Parameters &parameters)
    {
        useBuiltAlpacaServer();
        auto client = std::make_unique<AlpacaLoopClient>();
        ServerProcess &server = client->server_;
        for (const auto &[name, value] : parameters)
            server.setEnvironment(QString::fromLatin1(name), QString::fromLatin1(value));
        const std::optional<int> from = server.start() && server.connect() ? server.position() : std::nullopt;
        if (!from || !server.moveTo(*from + 100, 30000))
            return nullptr;
        return client;
    }

    std::optional<int> position() override { return server_.position(); }

    std::optional<int> move(int target, int timeoutMs) override
    {
        const Reply reply = server_.put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(target));
        if (reply.errorNumber() != 0 || !server_.waitUntilStill(timeoutMs, kPollMs))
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
        QStringLiteral("Move"), QStringLiteral("Position"),
        QStringLiteral("asks IsMoving every %1 ms until it is False").arg(kPollMs), AlpacaLoopClient::start};
    clientLoopTable(out, table, targets, sim);
}

} // namespace bench
