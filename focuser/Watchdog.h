// A thread of its own that switches the motor off should it still run at the
// latest moment a pulse allowed, whatever the timing thread or the rest of
// the program is doing.
#pragma once

#include "focuser/MonotonicSleep.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace focuser {

class GuardedAdapter;

class Watchdog {
public:
    // Beyond the length a pulse asked for, the motor may run this long.
    static constexpr double kMarginMs = 5.0;

    explicit Watchdog(GuardedAdapter &adapter);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // The motor run `run` (see GuardedAdapter::startMotor) must be off by
    // `latestOff`.
    void arm(std::uint64_t run, Clock::time_point latestOff);
    void disarm();
    // How often it had to switch the motor off.
    int bites() const { return bites_.load(); }

private:
    void watch();

    GuardedAdapter &adapter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool armed_ = false;
    std::uint64_t run_ = 0;
    Clock::time_point latestOff_;
    std::atomic<int> bites_{0};
    std::thread thread_;
};

} // namespace focuser
