#include "alpaca/HttpServer.h"

#include "alpaca/DeviceMembers.h"
#include "alpaca/ListenSocket.h"
#include "alpaca/Management.h"
#include "alpaca/Parameters.h"
#include "alpaca/SetupPage.h"

#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>

namespace alpaca {

namespace {
const char kJson[] = "application/json; charset=utf-8";
const char kHtml[] = "text/html; charset=utf-8";
const char kFormPath[] = "/setup/v1/focuser/0/setup";
// The descriptors kept for everything but the connections: the adapter,
// the settings, discovery, the program's own.
constexpr int kSpareFiles = 64;

void plain(HttpResponse &response, int status, const QString &text)
{
    response = HttpResponse::plain(status, text.toStdString());
}

void notFound(const HttpRequest &request, HttpResponse &response)
{
    plain(response, 404, QStringLiteral("Nothing here at %1").arg(QString::fromStdString(request.path).left(200)));
}

// The Alpaca API's rule: a device API path that names no device or member
// here is a bad request.
void badApiPath(const HttpRequest &request, HttpResponse &response)
{
    plain(response, 400,
          QStringLiteral("No such device or member here: %1 (this server has /api/v1/focuser/0/<member>, "
                         "in lower case)")
              .arg(QString::fromStdString(request.path).left(200)));
}

// The setup pages are shown by this server's own origin only, never inside
// another site's frame, and a page that carries the form's token is kept
// by no cache.
void guardSetupPage(HttpResponse &response)
{
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    response.set_header("Cache-Control", "no-store");
    response.set_header("Referrer-Policy", "no-referrer");
}

void wrongMethod(const HttpRequest &request, HttpResponse &response, const char *allowed)
{
    response.set_header("Allow", allowed);
    plain(response, 405,
          QStringLiteral("%1 takes %2, not %3")
              .arg(QString::fromStdString(request.path), QLatin1String(allowed),
                   QString::fromStdString(request.method).left(20)));
}

// The setup form as this server sends it: with the token it must carry back.
SetupView formView(const QString &token)
{
    SetupView view;
    view.hiddenFields.append({QStringLiteral("formtoken"), token});
    return view;
}

// GET reads the query string, PUT (and the setup form's POST) the form body.
Parameters parametersOf(const HttpRequest &request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return Parameters::fromForm(QByteArray::fromStdString(request.body), Parameters::NameCase::Exact);
    return Parameters::fromForm(QByteArray::fromStdString(request.query), Parameters::NameCase::Any);
}

std::optional<Method> methodOf(const HttpRequest &request)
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

bool isMember(const HttpRequest &request, const char *name)
{
    return request.path == std::string("/api/v1/focuser/0/") + name;
}

// Disconnect, or Connected=False: the requests that switch the motor off.
bool endsTheConnection(const HttpRequest &request)
{
    if (request.method != "PUT")
        return false;
    if (isMember(request, "disconnect"))
        return true;
    if (!isMember(request, "connected"))
        return false;
    const std::optional<QString> value =
        Parameters::fromForm(QByteArray::fromStdString(request.body), Parameters::NameCase::Exact)
            .find(QStringLiteral("Connected"));
    return value && value->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}
} // namespace

HttpServer::HttpServer(FocuserDevice &device, const QStringList &hostNames) : device_(device), guard_(hostNames) {}

HttpServer::~HttpServer()
{
    stop();
}

std::optional<int> HttpServer::bind(const QString &address, int port)
{
    const std::optional<ListenSocket> socket = listenOn(address, port, bindError_);
    if (!socket)
        return std::nullopt;
    listenFd_ = socket->fd;
    return socket->port;
}

bool HttpServer::start()
{
    HttpDaemon::Limits limits;
    limits.connections = std::max(16, std::min(limits.connections, raiseOpenFileLimit() - kSpareFiles));
    limits.connectionsPerAddress = std::min(limits.connectionsPerAddress, limits.connections);
    daemon_ = std::make_unique<HttpDaemon>([this](const HttpRequest &request) { return answerAtOnce(request); },
                                           [this](const HttpRequest &request) { return route(request); }, limits);
    if (!daemon_->start(listenFd_)) {
        daemon_.reset();
        return false;
    }
    // The library closes the socket when it stops.
    listenFd_ = -1;
    return true;
}

void HttpServer::stop()
{
    if (daemon_) {
        daemon_->stop();
        daemon_.reset();
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

HttpResponse HttpServer::handle(const HttpRequest &request)
{
    if (std::optional<HttpResponse> now = answerAtOnce(request))
        return *now;
    return route(request);
}

std::optional<HttpResponse> HttpServer::answerAtOnce(const HttpRequest &request)
{
    if (std::optional<HttpResponse> refusal = guard_.refusal(request))
        return refusal;
    // The motor off before anything else: a worker may be busy.
    if (endsTheConnection(request))
        device_.stopMotor();
    const bool read = request.method == "GET" || request.method == "HEAD";
    // The setup form's page waits for a fresh reading: a worker makes it,
    // as it makes the PUTs but Halt, and the form's POST.
    const bool quick = (read && request.path != kFormPath) || isMember(request, "halt");
    if (!quick && (read || request.method == "PUT" || request.method == "POST"))
        return std::nullopt;
    return route(request);
}

HttpResponse HttpServer::route(const HttpRequest &request)
{
    HttpResponse response;
    try {
        const std::string &path = request.path;
        if (path.rfind("/api/", 0) == 0)
            handleDevice(request, response);
        else if (path.rfind("/management/", 0) == 0)
            handleManagement(request, response);
        else if (path == "/setup" || path == "/setup/" || path.rfind("/setup/", 0) == 0) {
            handleSetup(request, response);
            guardSetupPage(response);
        } else
            notFound(request, response);
    } catch (const BadRequest &bad) {
        response = HttpResponse();
        plain(response, 400, bad.text);
    }
    return response;
}

void HttpServer::handleDevice(const HttpRequest &request, HttpResponse &response)
{
    static const QRegularExpression devicePath(QStringLiteral("^/api/v1/focuser/0/([a-z]+)$"));
    const QRegularExpressionMatch match = devicePath.match(QString::fromStdString(request.path));
    if (!match.hasMatch())
        return badApiPath(request, response);
    const QString name = match.captured(1);
    const QString allowed = allowedMethods(name);
    if (allowed.isEmpty())
        return badApiPath(request, response);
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

void HttpServer::handleManagement(const HttpRequest &request, HttpResponse &response)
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

void HttpServer::handleSetup(const HttpRequest &request, HttpResponse &response)
{
    // Whatever a client asks of its range, the page comes whole: the server
    // makes no partial answers.
    const std::string &path = request.path;
    if (path == "/setup" || path == "/setup/") {
        if (methodOf(request) != Method::Get)
            return wrongMethod(request, response, "GET");
        return response.set_content(setupIndexPage().toStdString(), kHtml);
    }
    static const QRegularExpression devicePage(QStringLiteral("^/setup/v1/[^/]+/[^/]+/setup$"));
    if (path != kFormPath) {
        // The management API's rule: a device that is not here is forbidden.
        if (devicePage.match(QString::fromStdString(path)).hasMatch())
            return plain(response, 403, QStringLiteral("No such device here: only focuser 0"));
        return notFound(request, response);
    }
    const QString token = guard_.formToken();
    if (methodOf(request) == Method::Get)
        return response.set_content(setupFormPage(device_, formView(token)).toStdString(), kHtml);
    if (request.method != "POST")
        return wrongMethod(request, response, "GET, POST");
    const Parameters form = parametersOf(request);
    if (!guard_.formTokenMatches(form.find(QStringLiteral("formtoken")).value_or(QString())))
        return plain(response, 403,
                     QStringLiteral("Not kept: the form did not come from this server's page; "
                                    "reload the page and try again"));
    const SetupAnswer taken = takeSetupForm(device_, form, formView(token));
    response.status = taken.status;
    response.set_content(taken.page.toStdString(), kHtml);
}

void HttpServer::answer(HttpResponse &response, const Answer &answer, std::uint32_t clientTransactionId)
{
    const QByteArray body = answerBody(answer, clientTransactionId, ++serverTransactionId_);
    response.set_content(body.toStdString(), kJson);
}

} // namespace alpaca
