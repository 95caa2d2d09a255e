// The HTTP side: the device API under /api/v1/focuser/0/, the management API
// under /management/ and the setup pages under /setup, served by cpp-httplib
// on a thread pool of its own, so that a halt does not wait behind another
// client's request. A kept-alive connection holds a thread while it waits for
// its next request (2 s at most): the pool leaves room for a halt from a new
// client while 15 others keep theirs.
//
// How requests that are not answered in JSON end:
//   404 a path that names nothing here (another device type or number, an
//       unknown member; paths are lower case);
//   405 a member or page reached with a method it does not take;
//   400 a value that does not parse (Position=abc, Connected=yes, a
//       ClientTransactionID that is no unsigned 32-bit number), as text.
#pragma once

#include "alpaca/AlpacaAnswer.h"
#include "alpaca/FocuserDevice.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace alpaca {

class HttpServer {
public:
    explicit HttpServer(FocuserDevice &device);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds to the address and port (0: one the system picks); the port
    // bound, or nothing.
    std::optional<int> bind(const QString &address, int port);
    // Serves on a thread of its own until stop().
    void start();
    void stop();

private:
    void handle(const httplib::Request &request, httplib::Response &response);
    void handleDevice(const httplib::Request &request, httplib::Response &response);
    void handleManagement(const httplib::Request &request, httplib::Response &response);
    void handleSetup(const httplib::Request &request, httplib::Response &response);
    void answer(httplib::Response &response, const Answer &answer, std::uint32_t clientTransactionId);

    FocuserDevice &device_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<std::uint32_t> serverTransactionId_{0};
};

} // namespace alpaca
