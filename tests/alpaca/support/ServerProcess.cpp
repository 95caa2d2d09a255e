#include "ServerProcess.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <sys/resource.h>

ServerProcess::ServerProcess(const QStringList &extraArguments) : extraArguments_(extraArguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("ZELCOR_SIM_STATE"), dir_.filePath(QStringLiteral("sim.state")));
    environment.insert(QStringLiteral("ZELCOR_SIM_LOG"), simLogPath());
    environment.insert(QStringLiteral("ZELCOR_SIM_SEED"), QStringLiteral("1"));
    QDir(dir_.path()).mkdir(QStringLiteral("run"));
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The crashes some tests cause leave no core file behind.
    process_.setChildProcessModifier([] {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
}

void ServerProcess::setEnvironment(const QString &name, const QString &value)
{
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(name, value);
    process_.setProcessEnvironment(environment);
}

ServerProcess::~ServerProcess()
{
    client_.reset();
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

bool ServerProcess::start()
{
    const QStringList arguments =
        QStringList{QStringLiteral("--simulate"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"),     QStringLiteral("0"),      QStringLiteral("--discovery-port"),
                    QStringLiteral("0")}
        + extraArguments_;
    process_.start(qEnvironmentVariable("NELVARIS_ALPACA_SERVER"), arguments);
    if (!process_.waitForStarted(5000))
        return false;
    static const QRegularExpression apiLine(QStringLiteral("Alpaca API on \\S+ port (\\d+)"));
    static const QRegularExpression discoveryLine(QStringLiteral("discovery on UDP port (\\d+)"));
    port_ = discoveryPort_ = 0;
    const QDeadlineTimer deadline(10000);
    QByteArray told;
    while ((port_ == 0 || discoveryPort_ == 0) && !deadline.hasExpired()) {
        if (!process_.waitForReadyRead(200) && process_.state() == QProcess::NotRunning)
            return false;
        told += process_.readAllStandardOutput();
        if (const auto m = apiLine.match(QString::fromUtf8(told)); m.hasMatch())
            port_ = m.captured(1).toInt();
        if (const auto m = discoveryLine.match(QString::fromUtf8(told)); m.hasMatch())
            discoveryPort_ = m.captured(1).toInt();
    }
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
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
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
    reply.json = QJsonDocument::fromJson(reply.body).object();
    return reply;
}

Reply ServerProcess::get(const QString &member, const QString &query)
{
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
    return reply.status == 200 && reply.errorNumber() == 0;
}

std::optional<int> ServerProcess::position()
{
    const Reply reply = get(QStringLiteral("position"));
    if (reply.status != 200 || reply.errorNumber() != 0)
        return std::nullopt;
    return reply.value().toInt();
}

bool ServerProcess::waitUntilStill(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const Reply reply = get(QStringLiteral("ismoving"));
        if (reply.errorNumber() != 0)
            return false;
        if (!reply.value().toBool())
            return true;
        QThread::msleep(20);
    }
    return false;
}

std::optional<int> ServerProcess::moveTo(int steps, int timeoutMs)
{
    const Reply reply = put(QStringLiteral("move"), QStringLiteral("Position=%1").arg(steps));
    if (reply.status != 200 || reply.errorNumber() != 0 || !waitUntilStill(timeoutMs))
        return std::nullopt;
    return position();
}

qint64 ServerProcess::simLogSize() const
{
    return QFileInfo(simLogPath()).size();
}

bool ServerProcess::waitForMotorOn(int timeoutMs, qint64 fromByte)
{
    // Only what the log gains is read while waiting: the whole of a long log
    // would take longer to read than the wait is meant to resolve.
    QFile log(simLogPath());
    const QDeadlineTimer deadline(timeoutMs);
    while (!log.open(QIODevice::ReadOnly)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    log.seek(fromByte);
    bool running = false;
    QByteArray partial;
    while (true) {
        partial += log.readAll();
        qsizetype end = 0;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QByteArray line = partial.left(end);
            partial.remove(0, end + 1);
            if (line.contains(" Zelcor_FocuserForward") || line.contains(" Zelcor_FocuserReverse"))
                running = true;
            else if (line.contains(" Zelcor_FocuserOff") || line.contains(" Zelcor_Reset")
                     || line.contains(" Zelcor_Close"))
                running = false;
        }
        if (running)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
}

int ServerProcess::motorCommandCount() const
{
    const QList<SimCall> calls = simCalls();
    return countCalls(calls, QStringLiteral("Zelcor_FocuserForward"))
           + countCalls(calls, QStringLiteral("Zelcor_FocuserReverse"));
}
