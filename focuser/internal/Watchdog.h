// A thread of its own that switches the motor off should it still run at the
// latest moment a pulse allowed, whatever the timing thread or the rest of
// the program is doing; and that keeps sending the off command, every
// kRetryMs, while the adapter refuses it.
#pragma once

#include "focuser/internal/MonotonicSleep.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace focuser {

class GuardedAdapter;

class Watchdog {
public:
    // Beyond the length a pulse asked for, the motor may run this long.
    static constexpr double kMarginMs = 5.0;
    // How often a refused off command is sent again.
    static constexpr double kRetryMs = 20.0;

    explicit Watchdog(GuardedAdapter &adapter);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // The motor run `run` (see GuardedAdapter::startMotor) must be off by
    // `latestOff`.
    void arm(std::uint64_t run, Clock::time_point latestOff);
    void disarm();
    // The adapter refused an off command: send it again until it answers.
    // Any thread; never blocks on the adapter.
    void retryOff();
    // How often it had to switch the motor off.
    int bites() const { return bites_.load(); }

private:
    void watch();
    void retryOffNow(std::unique_lock<std::mutex> &lock);

    GuardedAdapter &adapter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool armed_ = false;
    bool retry_ = false;
    std::uint64_t run_ = 0;
    Clock::time_point latestOff_;
    std::atomic<int> bites_{0};
    std::thread thread_;
};

} // namespace focuser
