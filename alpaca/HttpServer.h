// The HTTP side: the device API under /api/v1/focuser/0/, the management API
// under /management/ and the setup pages under /setup, over HttpDaemon's
// event-driven transport. Every request passes the RequestGuard first (its
// Host names this server; nothing changes for a page of another origin).
// Halt and every GET are answered on the event thread at once; a request
// that switches the motor off (Halt, Disconnect, Connected=False) does so
// there before anything else; the other PUTs and the setup form's page
// (GET and POST) are answered on a worker, as they may wait for the
// adapter or the disk.
//
// How requests that are not answered in JSON end:
//   403 a Host that is not this server's; a setup path of a device that is
//       not here; a change from a page of another origin, or a setup form
//       without this process's token;
//   400 a device API path that names nothing here (another device type or
//       number, an unknown member; paths are lower case and routed as
//       sent, before any %-escape in them is decoded), as the Alpaca API
//       has it; two Host headers; a Content-Length with a
//       Transfer-Encoding;
//   404 any other path that names nothing here;
//   405 a member or page reached with a method it does not take;
//   400 a value that does not parse (Position=abc, Connected=yes, a
//       ClientTransactionID that is no unsigned 32-bit number), a PUT's
//       parameter named in the wrong case, or a malformed Content-Length,
//       as text;
//   413, 414, 415, 431 a body too large, a request line too long or a
//       query of 500 parameters or more, a body that is not a form, too
//       many headers.
// The setup pages may not be framed by another site, and are never cached.
#pragma once

#include "alpaca/AlpacaAnswer.h"
#include "alpaca/FocuserDevice.h"
#include "alpaca/HttpDaemon.h"
#include "alpaca/HttpMessage.h"
#include "alpaca/RequestGuard.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace alpaca {

class HttpServer {
public:
    // `hostNames`: names besides the machine's own that the Host header
    // may give (--host-name).
    explicit HttpServer(FocuserDevice &device, const QStringList &hostNames = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds to the address and port (0: one the system picks), never
    // sharing it; the port bound, or nothing and bindError() says why.
    std::optional<int> bind(const QString &address, int port);
    QString bindError() const { return bindError_; }
    // Serves on a thread of its own until stop(); false when it cannot.
    bool start();
    void stop();

    // The whole answer to a request, on whichever thread.
    HttpResponse handle(const HttpRequest &request);

private:
    std::optional<HttpResponse> answerAtOnce(const HttpRequest &request);
    HttpResponse route(const HttpRequest &request);
    void handleDevice(const HttpRequest &request, HttpResponse &response);
    void handleManagement(const HttpRequest &request, HttpResponse &response);
    void handleSetup(const HttpRequest &request, HttpResponse &response);
    void answer(HttpResponse &response, const Answer &answer, std::uint32_t clientTransactionId);

    FocuserDevice &device_;
    RequestGuard guard_;
    std::unique_ptr<HttpDaemon> daemon_;
    int listenFd_ = -1;
    QString bindError_;
    std::atomic<std::uint32_t> serverTransactionId_{0};
};

} // namespace alpaca
