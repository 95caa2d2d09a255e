#include "ServerProcess.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

ServerProcess::ServerProcess(const QStringList &extraArguments) : extraArguments_(extraArguments)
{
    // Set in the constructor, so every start of this object passes ZELCOR_SIM_SEED=1 unless
    // setEnvironment replaces it.
    child_.setEnvironment(QStringLiteral("ZELCOR_SIM_SEED"), QStringLiteral("1"));
    process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

void ServerProcess::setEnvironment(const QString &name, const QString &value)
{
    child_.setEnvironment(name, value);
}

ServerProcess::~ServerProcess()
{
    // The client is reset before the child is stopped, so its kept-alive connection is closed
    // while the server is still running.
    client_.reset();
    child_.stop();
}

bool ServerProcess::start(const std::function<void()> &inChild)
{
    const QStringList arguments =
        QStringList{QStringLiteral("--simulate"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"),     QStringLiteral("0"),      QStringLiteral("--discovery-port"),
                    QStringLiteral("0")}
        + extraArguments_;
    child_.start(qEnvironmentVariable("NELVARIS_ALPACA_SERVER"), arguments, inChild);
    if (!process().waitForStarted(5000))
        return false;
    // Static, so each pattern is compiled once for every ServerProcess and every restart.
    static const QRegularExpression apiLine(QStringLiteral("Alpaca API on \\S+ port (\\d+)"));
    static const QRegularExpression discoveryLine(QStringLiteral("discovery on UDP port (\\d+)"));
    // Cleared first, so a restart never reports the ports of the previous run.
    port_ = discoveryPort_ = 0;
    const QDeadlineTimer deadline(10000);
    QByteArray told;
    // Output piles up in `told` because a line may arrive split across reads, and both patterns
    // are matched against all of it each time. The loop stops once both ports are known or after
    // 10 s; a child that exits meanwhile makes start return false.
    while ((port_ == 0 || discoveryPort_ == 0) && !deadline.hasExpired()) {
        if (!process().waitForReadyRead(200) && process().state() == QProcess::NotRunning)
            return false;
        told += process().readAllStandardOutput();
        if (const auto m = apiLine.match(QString::fromUtf8(told)); m.hasMatch())
            port_ = m.captured(1).toInt();
        if (const auto m = discoveryLine.match(QString::fromUtf8(told)); m.hasMatch())
            discoveryPort_ = m.captured(1).toInt();
    }
    // Only the API port is required: without a discovery line the server still counts as started,
    // with discoveryPort_ left at 0.
    if (port_ == 0)
        return false;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_connection_timeout(5, 0);
    client_->set_read_timeout(10, 0);
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
    return true;
}

bool ServerProcess::waitForExit(int timeoutMs)
{
    return process().state() == QProcess::NotRunning || process().waitForFinished(timeoutMs);
}

Reply ServerProcess::request(const QByteArray &method, const QString &path, const QString &parameters)
{
    Reply reply;
    if (!client_)
        return reply;
    const std::string target = path.toStdString();
    const std::string form = parameters.toStdString();
    const char *contentType = "application/x-www-form-urlencoded";
    const auto send = [&]() -> httplib::Result {
        // Any method other than GET, PUT or POST is sent as DELETE, without its parameters.
        if (method == "GET")
            return client_->Get(parameters.isEmpty() ? target : target + '?' + form);
        if (method == "PUT")
            return client_->Put(target, form, contentType);
        if (method == "POST")
            return client_->Post(target, form, contentType);
        return client_->Delete(target);
    };
    httplib::Result result = send();
    // A kept-alive connection the server closed while it was quiet (it
    // closes them 10 s after their last answer) fails at once, the request
    // unread; the client then connects anew, as clients do.
    if (!result)
        result = send();
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    // A body that is not a JSON object leaves json empty, so errorNumber() then gives -1.
    reply.json = QJsonDocument::fromJson(reply.body).object();
    return reply;
}

Reply ServerProcess::get(const QString &member, const QString &query)
{
    // Example: the third call through get or put sends ClientTransactionID=3, joined to the
    // caller's query with '&'.
    const QString numbered = QStringLiteral("ClientTransactionID=%1").arg(++transaction_);
    return request("GET", QStringLiteral("/api/v1/focuser/0/") + member,
                   query.isEmpty() ? numbered : query + u'&' + numbered);
}

Reply ServerProcess::put(const QString &member, const QString &form)
{
    const QString numbered = QStringLiteral("ClientTransactionID=%1").arg(++transaction_);
    return request("PUT", QStringLiteral("/api/v1/focuser/0/") + member,
                   form.isEmpty() ? numbered : form + u'&' + numbered);
}

QString ServerProcess::formToken()
{
    // Takes the hex value of the page's formtoken field; a page without one gives an empty token.
    static const QRegularExpression field(QStringLiteral("name=\"formtoken\" value=\"([0-9a-f]+)\""));
    const Reply page = request("GET", QStringLiteral("/setup/v1/focuser/0/setup"));
    return field.match(QString::fromUtf8(page.body)).captured(1);
}

Reply ServerProcess::postSetupForm(const QString &form)
{
    return request("POST", QStringLiteral("/setup/v1/focuser/0/setup"),
                   form + QStringLiteral("&formtoken=") + formToken());
}

bool ServerProcess::connect()
{
    const Reply reply = put(QStringLiteral("connected"), QStringLiteral("Connected=True"));
    // Both the status and ErrorNumber must agree; a reply without JSON has ErrorNumber -1 and
    // fails.
    return reply.status == 200 && reply.errorNumber() == 0;
}

std::optional<int> ServerProcess::startCalibrated()
{
    if (!start() || !connect())
        return std::nullopt;
    // `!start` tests whether the optional holds a value, so a position of 0 still goes on to the
    // move.
    const std::optional<int> start = position();
    if (!start || !moveTo(*start + 200, 30000))
        return std::nullopt;
    return start;
}

std::optional<int> ServerProcess::position()
{
    const Reply reply = get(QStringLiteral("position"));
    if (reply.status != 200 || reply.errorNumber() != 0)
        return std::nullopt;
    return reply.value().toInt();
}

bool ServerProcess::waitUntilStill(int timeoutMs, int pollMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const Reply reply = get(QStringLiteral("ismoving"));
        // A failed or non-JSON answer (ErrorNumber -1) ends the wait as false at once, rather than
        // polling until the deadline.
        if (reply.errorNumber() != 0)
            return false;
        if (!reply.value().toBool())
            return true;
        QThread::msleep(pollMs);
    }
    return false;
}

std::optional<int> ServerProcess::moveTo(int steps, int timeoutMs)
{
    const Reply reply = put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(steps));
    // Position is read after the focuser stops, so the result is where it ended, which may differ
    // from `steps`.
    if (reply.status != 200 || reply.errorNumber() != 0 || !waitUntilStill(timeoutMs))
        return std::nullopt;
    return position();
}

int ServerProcess::motorCommandCount() const
{
    // Counts over the whole call log on each call, so callers compare values taken before and
    // after a move.
    return motorStarts(simCalls());
}
