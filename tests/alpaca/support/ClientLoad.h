// The loads a hostile or merely busy neighbour puts on the server, for the
// tests and the benchmark: connections that sit idle, requests that trickle
// in a header line a second and never end, and clients that ask for the
// position as fast as they are answered.
#pragma once

#include "RawHttp.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Connections to 127.0.0.1:port that send nothing.
std::vector<std::unique_ptr<RawConnection>> idleClients(int port, int count);

class SlowClients {
public:
    SlowClients(int port, int count);
    ~SlowClients();
    SlowClients(const SlowClients &) = delete;
    SlowClients &operator=(const SlowClients &) = delete;

private:
    std::vector<std::unique_ptr<RawConnection>> clients_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Flood {
public:
    Flood(int port, int count);
    ~Flood();
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    int answered() const { return answered_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::vector<std::thread> threads_;
};
