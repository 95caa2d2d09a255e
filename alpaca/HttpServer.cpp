#include "alpaca/HttpServer.h"

#include "alpaca/DeviceMembers.h"
#include "alpaca/Management.h"
#include "alpaca/Parameters.h"
#include "alpaca/SetupPage.h"

#include <httplib.h>

#include <QRegularExpression>

namespace alpaca {

namespace {
const char kJson[] = "application/json; charset=utf-8";
const char kText[] = "text/plain; charset=utf-8";
const char kHtml[] = "text/html; charset=utf-8";
constexpr size_t kThreads = 16;

void plain(httplib::Response &response, int status, const QString &text)
{
    response.status = status;
    response.set_content(text.toStdString() + "\n", kText);
}

void notFound(const httplib::Request &request, httplib::Response &response)
{
    plain(response, 404, QStringLiteral("Nothing here at %1").arg(QString::fromStdString(request.path)));
}

void wrongMethod(const httplib::Request &request, httplib::Response &response, const char *allowed)
{
    response.set_header("Allow", allowed);
    plain(response, 405, QStringLiteral("%1 takes %2, not %3")
                             .arg(QString::fromStdString(request.path), QLatin1String(allowed),
                                  QString::fromStdString(request.method)));
}

// GET reads the query string, PUT (and the setup form's POST) the form body.
Parameters parametersOf(const httplib::Request &request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return Parameters::fromForm(QByteArray::fromStdString(request.body), Parameters::NameCase::Exact);
    QList<QPair<QString, QString>> pairs;
    for (const auto &[name, value] : request.params)
        pairs.append({QString::fromStdString(name), QString::fromStdString(value)});
    return Parameters(pairs);
}

std::optional<Method> methodOf(const httplib::Request &request)
{
    if (request.method == "GET" || request.method == "HEAD")
        return Method::Get;
    if (request.method == "PUT")
        return Method::Put;
    return std::nullopt;
}

QString allowedMethods(const QString &name)
{
    QStringList allowed;
    for (const Member &member : focuserMembers()) {
        if (member.name == name)
            allowed.append(member.method == Method::Get ? QStringLiteral("GET") : QStringLiteral("PUT"));
    }
    return allowed.join(QStringLiteral(", "));
}
} // namespace

HttpServer::HttpServer(FocuserDevice &device) : device_(device), server_(std::make_unique<httplib::Server>())
{
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    const std::string everything = ".*";
    server_->Get(everything, handler);
    server_->Put(everything, handler);
    server_->Post(everything, handler);
    server_->Delete(everything, handler);
    server_->Patch(everything, handler);
    server_->Options(everything, handler);
    // Small answers go out at once rather than waiting to fill a packet.
    server_->set_tcp_nodelay(true);
    // A kept-alive connection holds a thread while it waits for its next
    // request: threads enough for every client of an observatory and a
    // short wait, so that a new client's Halt finds one free.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_keep_alive_timeout(2);
    server_->set_keep_alive_max_count(1000);
    server_->set_payload_max_length(64 * 1024);
}

HttpServer::~HttpServer()
{
    stop();
}

std::optional<int> HttpServer::bind(const QString &address, int port)
{
    const std::string host = address.toStdString();
    if (port == 0) {
        const int picked = server_->bind_to_any_port(host);
        return picked > 0 ? std::optional(picked) : std::nullopt;
    }
    return server_->bind_to_port(host, port) ? std::optional(port) : std::nullopt;
}

void HttpServer::start()
{
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void HttpServer::stop()
{
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void HttpServer::handle(const httplib::Request &request, httplib::Response &response)
{
    try {
        const std::string &path = request.path;
        if (path.rfind("/api/", 0) == 0)
            handleDevice(request, response);
        else if (path.rfind("/management/", 0) == 0)
            handleManagement(request, response);
        else if (path == "/setup" || path == "/setup/" || path.rfind("/setup/", 0) == 0)
            handleSetup(request, response);
        else
            notFound(request, response);
    } catch (const BadRequest &bad) {
        plain(response, 400, bad.text);
    }
}

void HttpServer::handleDevice(const httplib::Request &request, httplib::Response &response)
{
    static const QRegularExpression devicePath(QStringLiteral("^/api/v1/focuser/0/([a-z]+)$"));
    const QRegularExpressionMatch match = devicePath.match(QString::fromStdString(request.path));
    if (!match.hasMatch())
        return notFound(request, response);
    const QString name = match.captured(1);
    const QString allowed = allowedMethods(name);
    if (allowed.isEmpty())
        return notFound(request, response);
    const std::optional<Method> method = methodOf(request);
    for (const Member &member : focuserMembers()) {
        if (method && member.name == name && member.method == *method) {
            const Parameters parameters = parametersOf(request);
            // Checked before the member runs: a malformed number starts nothing.
            parameters.optionalUnsigned(QStringLiteral("ClientID"));
            const std::uint32_t client = parameters.optionalUnsigned(QStringLiteral("ClientTransactionID"));
            return answer(response, member.answer(device_, parameters), client);
        }
    }
    wrongMethod(request, response, allowed.toLatin1().constData());
}

void HttpServer::handleManagement(const httplib::Request &request, httplib::Response &response)
{
    const std::optional<Answer> found =
        managementAnswer(QString::fromStdString(request.path), device_.settings().uniqueId);
    if (!found)
        return notFound(request, response);
    if (methodOf(request) != Method::Get)
        return wrongMethod(request, response, "GET");
    const std::uint32_t client = parametersOf(request).optionalUnsigned(QStringLiteral("ClientTransactionID"));
    answer(response, *found, client);
}

void HttpServer::handleSetup(const httplib::Request &request, httplib::Response &response)
{
    const std::string &path = request.path;
    if (path == "/setup" || path == "/setup/") {
        if (methodOf(request) != Method::Get)
            return wrongMethod(request, response, "GET");
        return response.set_content(setupIndexPage().toStdString(), kHtml);
    }
    if (path != "/setup/v1/focuser/0/setup")
        return notFound(request, response);
    if (methodOf(request) == Method::Get)
        return response.set_content(setupFormPage(device_).toStdString(), kHtml);
    if (request.method != "POST")
        return wrongMethod(request, response, "GET, POST");
    const SetupAnswer taken = takeSetupForm(device_, parametersOf(request));
    response.status = taken.status;
    response.set_content(taken.page.toStdString(), kHtml);
}

void HttpServer::answer(httplib::Response &response, const Answer &answer, std::uint32_t clientTransactionId)
{
    const QByteArray body = answerBody(answer, clientTransactionId, ++serverTransactionId_);
    response.set_content(body.toStdString(), kJson);
}

} // namespace alpaca
