#include "alpaca/HttpDaemon.h"

#include "focuser/MotorSafety.h"

#include <microhttpd.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace alpaca {

namespace {
// Connections the library may still take while those shed for room close:
// it never reaches its own limit, at which it would stop accepting.
constexpr int kRoomForNewcomers = 32;
// No member takes more than a few parameters.
constexpr long kMaxParameters = 500;

MHD_Result queue(MHD_Connection *connection, const HttpResponse &answer)
{
    MHD_Response *response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char *>(answer.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!answer.contentType.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    for (const auto &[name, value] : answer.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

// A Content-Length is digits only, and few enough of them to mean a size.
bool wellFormedLength(const char *text)
{
    const QByteArray length = QByteArray(text).trimmed();
    if (length.isEmpty() || length.size() > 18)
        return false;
    for (const char c : length) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}
} // namespace

// What the server knows of one connection and the request it is reading.
struct HttpDaemon::Connection {
    std::string uri; // the request line's target, as sent
    std::string body;
    bool begun = false; // the headers are in and have been looked at
    bool tooLarge = false;
    bool tooManyParameters = false;
    std::optional<HttpResponse> ready; // made on a worker, to be sent

    void reset() { *this = Connection(); }
};

struct DaemonCallbacks {
    static MHD_Result access(void *self, MHD_Connection *connection, const char *, const char *method, const char *,
                             const char *upload, size_t *uploadSize, void **context)
    {
        // The library's own thread, started for the program: once for it.
        useCrashStackOnThisThread();
        auto *daemon = static_cast<HttpDaemon *>(self);
        auto *state = static_cast<HttpDaemon::Connection *>(*context);
        if (!state)
            return MHD_NO;
        return daemon->access(connection, *state, method, upload, uploadSize) ? MHD_YES : MHD_NO;
    }

    // Called once a request line is in: the target as it was sent, before
    // the library decodes it or splits its query.
    static void *requestLine(void *, const char *uri, MHD_Connection *connection)
    {
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        auto *state = info ? static_cast<HttpDaemon::Connection *>(info->socket_context) : nullptr;
        if (state) {
            state->reset();
            state->uri = uri ? uri : "";
            const std::size_t question = state->uri.find('?');
            if (question != std::string::npos
                && std::count(state->uri.begin() + question, state->uri.end(), '&') >= kMaxParameters) {
                // The library would split every one of them into the
                // connection's memory, run out and answer nothing at all;
                // it splits the query after this call, from this very
                // buffer: it is cut here, and the request refused whole.
                const_cast<char *>(uri)[question + 1] = '\0';
                state->tooManyParameters = true;
            }
        }
        return state;
    }

    static void completed(void *self, MHD_Connection *connection, void **context, MHD_RequestTerminationCode)
    {
        if (auto *state = static_cast<HttpDaemon::Connection *>(*context))
            state->reset();
        static_cast<HttpDaemon *>(self)->deadlines_.answered(connection);
    }

    static void connection(void *self, MHD_Connection *connection, void **socketContext,
                           MHD_ConnectionNotificationCode what)
    {
        auto *daemon = static_cast<HttpDaemon *>(self);
        if (what == MHD_CONNECTION_NOTIFY_STARTED) {
            *socketContext = new HttpDaemon::Connection;
            const MHD_ConnectionInfo *fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo *client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            daemon->deadlines_.opened(connection, fd ? fd->connect_fd : -1, client ? client->client_addr : nullptr);
        } else {
            daemon->deadlines_.closed(connection);
            delete static_cast<HttpDaemon::Connection *>(*socketContext);
            *socketContext = nullptr;
        }
    }
};

HttpDaemon::HttpDaemon(Now now, Later later, Limits limits)
    : now_(std::move(now)), later_(std::move(later)), limits_(limits),
      deadlines_(
          std::chrono::seconds(limits.deadlineSeconds),
          {std::max(limits.connections / 2, limits.connections - kRoomForNewcomers), limits.connectionsPerAddress}),
      workers_(2, 64)
{
}

HttpDaemon::~HttpDaemon()
{
    stop();
}

bool HttpDaemon::start(int listenFd)
{
    const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    daemon_ =
        MHD_start_daemon(flags, 0, nullptr, nullptr, &DaemonCallbacks::access, this, MHD_OPTION_LISTEN_SOCKET, listenFd,
                         MHD_OPTION_CONNECTION_LIMIT, unsigned(limits_.connections), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                         limits_.memoryPerConnection, MHD_OPTION_CONNECTION_TIMEOUT, unsigned(limits_.deadlineSeconds),
                         MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_URI_LOG_CALLBACK, &DaemonCallbacks::requestLine,
                         this, MHD_OPTION_NOTIFY_COMPLETED, &DaemonCallbacks::completed, this,
                         MHD_OPTION_NOTIFY_CONNECTION, &DaemonCallbacks::connection, this, MHD_OPTION_END);
    return daemon_ != nullptr;
}

void HttpDaemon::stop()
{
    // The workers first: each puts its connection back before the library
    // may end, which it must not do with one put aside.
    workers_.stop();
    if (daemon_) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

int HttpDaemon::access(MHD_Connection *connection, Connection &state, const char *method, const char *upload,
                       std::size_t *uploadSize)
{
    if (state.ready) {
        // Back from a worker.
        const HttpResponse answer = std::move(*state.ready);
        state.ready.reset();
        return queue(connection, answer) == MHD_YES;
    }
    if (!state.begun) {
        state.begun = true;
        if (state.tooManyParameters)
            return queue(connection, HttpResponse::plain(414, "A query of so many parameters is not read")) == MHD_YES;
        if (MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr) > limits_.headers)
            return queue(connection, HttpResponse::plain(431, "Too many header fields")) == MHD_YES;
        const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        // Which of the two ends the body is what request smuggling plays on.
        if (length && MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding"))
            return queue(connection, HttpResponse::plain(400, "A request has a Content-Length or a Transfer-Encoding, not both"))
                   == MHD_YES;
        if (length) {
            if (!wellFormedLength(length))
                return queue(connection, HttpResponse::plain(400, "A Content-Length is a number of bytes")) == MHD_YES;
            if (QByteArray(length).trimmed().toULongLong() > limits_.body)
                return queue(connection, HttpResponse::plain(413, "The body is too large")) == MHD_YES;
        }
        return true;
    }
    if (*uploadSize > 0) {
        if (state.body.size() + *uploadSize > limits_.body)
            state.tooLarge = true;
        else
            state.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return true;
    }
    return answerComplete(connection, state, method);
}

int HttpDaemon::answerComplete(MHD_Connection *connection, Connection &state, const char *method)
{
    deadlines_.requestComplete(connection);
    if (state.tooLarge)
        return queue(connection, HttpResponse::plain(413, "The body is too large")) == MHD_YES;
    HttpRequest request = requestOf(connection, state, method);
    std::optional<HttpResponse> answer;
    try {
        answer = now_(request);
    } catch (...) {
        answer = HttpResponse::plain(500, "The server failed to answer");
    }
    if (answer)
        return queue(connection, *answer) == MHD_YES;
    answerLater(connection, state, std::move(request));
    return true;
}

void HttpDaemon::answerLater(MHD_Connection *connection, Connection &state, HttpRequest request)
{
    MHD_suspend_connection(connection);
    const bool taken = workers_.submit([this, connection, &state, request = std::move(request)] {
        try {
            state.ready = later_(request);
        } catch (...) {
            state.ready = HttpResponse::plain(500, "The server failed to answer");
        }
        MHD_resume_connection(connection);
    });
    if (!taken) {
        HttpResponse busy = HttpResponse::plain(503, "The server is busy: try again");
        busy.set_header("Retry-After", "1");
        state.ready = std::move(busy);
        MHD_resume_connection(connection);
    }
}

HttpRequest HttpDaemon::requestOf(MHD_Connection *connection, const Connection &state, const char *method) const
{
    HttpRequest request;
    request.method = method ? method : "";
    const std::size_t question = state.uri.find('?');
    request.path = state.uri.substr(0, question);
    if (question != std::string::npos)
        request.query = state.uri.substr(question + 1);
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void *headers, MHD_ValueKind, const char *name, const char *value) {
            static_cast<HttpRequest *>(headers)->headers.emplace_back(name ? name : "", value ? value : "");
            return MHD_YES;
        },
        &request);
    request.body = state.body;
    return request;
}

std::string HttpRequest::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArray::fromStdString(key).compare(QByteArray::fromStdString(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace alpaca
