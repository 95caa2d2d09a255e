#include "ClientLoad.h"

#include <httplib.h>

#include <chrono>

std::vector<std::unique_ptr<RawConnection>> idleClients(int port, int count)
{
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<RawConnection>(port));
    return clients;
}

SlowClients::SlowClients(int port, int count)
{
    for (int i = 0; i < count; ++i) {
        clients_.push_back(std::make_unique<RawConnection>(port));
        clients_.back()->send("GET /api/v1/focuser/0/position HTTP/1.1\r\n");
    }
    thread_ = std::thread([this] {
        for (int line = 0; !stop_; ++line) {
            for (const auto &client : clients_)
                client->send("X-Line-" + QByteArray::number(line) + ": still coming\r\n");
            // The second's pause is 100 sleeps of 10 ms, so stop_ is seen within about 10 ms and
            // the destructor's join never waits out a whole second.
            for (int wait = 0; wait < 100 && !stop_; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

SlowClients::~SlowClients()
{
    stop_ = true;
    thread_.join();
}

Flood::Flood(int port, int count)
{
    for (int i = 0; i < count; ++i) {
        threads_.emplace_back([this, port] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            while (!stop_) {
                // Any Result that converts to true counts, whatever its HTTP status; a failed
                // attempt just goes round the loop again.
                if (client.Get("/api/v1/focuser/0/position"))
                    ++answered_;
            }
        });
    }
}

Flood::~Flood()
{
    stop_ = true;
    for (std::thread &thread : threads_)
        thread.join();
}
