// A few threads for the requests that may wait (opening the adapter, a move
// that waits for a halted one to come to rest, writing the settings), so
// that the event thread that reads every connection never does. The queue
// is bounded: a flood of such requests is turned away, not stored.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace alpaca {

class RequestWorkers {
public:
    RequestWorkers(int threads, std::size_t maxWaiting);
    // Runs what is queued, then ends the threads.
    ~RequestWorkers();
    RequestWorkers(const RequestWorkers &) = delete;
    RequestWorkers &operator=(const RequestWorkers &) = delete;

    // False when the queue is full or the workers are ending: the job is not
    // taken and the caller answers for it.
    bool submit(std::function<void()> job);
    // Runs what is queued and ends the threads; later jobs are refused.
    void stop();

private:
    void run();

    const std::size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace alpaca
