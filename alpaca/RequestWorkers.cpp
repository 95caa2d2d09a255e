/*
 * A fixed pool of threads drains a bounded queue of jobs guarded by one mutex and condition
 * variable. submit adds a job and wakes one thread; stop sets stopping_, wakes all of them and
 * joins them. A thread leaves only once stopping_ is set and the queue is empty, so jobs already
 * queued still run.
 */
#include "alpaca/RequestWorkers.h"

#include "focuser/MotorSafety.h"

namespace alpaca {

RequestWorkers::RequestWorkers(int threads, std::size_t maxWaiting) : maxWaiting_(maxWaiting)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

RequestWorkers::~RequestWorkers()
{
    stop();
}

bool RequestWorkers::submit(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= maxWaiting_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void RequestWorkers::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

void RequestWorkers::run()
{
    useCrashStackOnThisThread();
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Woken with stopping_ set and nothing queued, the thread ends; while jobs remain they
            // run first.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so other threads can take and add jobs meanwhile.
        job();
    }
}

} // namespace alpaca
