/*
 * Queues saves and runs them one at a time on a single detached thread, which shares State with
 * the saver. submit starts the thread on its first call and either queues a job or replaces a
 * waiting one of the same kind. run takes jobs in order and calls each with the lock released. It
 * records a failure per kind and counts each job as done. flush waits until done reaches the
 * submitted count at its call.
 */
#include "servers/BackgroundSaver.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace servers {

// Shared with the thread, so that a thread left hanging at the end still
// has what it works on.
struct BackgroundSaver::State {
    // kind keys both the replacement of a waiting job and the failures map.
    struct Job {
        std::string kind;
        Save save;
    };

    Warn warn;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::map<std::string, QString> failures;
    // Each submit adds one to submitted, and each job that runs or is replaced adds one to done.
    // flush waits for done to catch up.
    std::uint64_t submitted = 0;
    std::uint64_t done = 0;
    bool stopping = false;
    bool started = false;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            // Once stopping is set, the loop still drains every queued job before the thread
            // returns.
            if (queue.empty())
                return;
            Job job = std::move(queue.front());
            queue.pop_front();
            // The save runs unlocked, so submit, flush and failure never wait on the disk.
            lock.unlock();
            const QString why = job.save();
            lock.lock();
            QString &failure = failures[job.kind];
            // Warns only on the change from no failure to a failure. For example, two failing
            // saves of one kind warn once. A later success empties the entry, and the next failure
            // warns again.
            const bool newFailure = !why.isEmpty() && failure.isEmpty();
            failure = why;
            ++done;
            if (newFailure && warn) {
                // warn is called unlocked, so it may call failure or submit without deadlocking.
                lock.unlock();
                warn(job.kind, why);
                lock.lock();
            }
            // Wakes the flush waiters, which recheck done.
            changed.notify_all();
        }
    }
};

BackgroundSaver::BackgroundSaver(Warn warn) : state_(std::make_shared<State>())
{
    state_->warn = std::move(warn);
}

BackgroundSaver::~BackgroundSaver()
{
    // The wait comes first. Setting stopping afterwards lets the thread return once the queue is
    // empty.
    if (!flush(kEndWait))
        std::fprintf(stderr, "A setting is still being written after %lld s; the disk does not answer\n",
                     static_cast<long long>(kEndWait.count()));
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
}

void BackgroundSaver::submit(const std::string &kind, Save save)
{
    const std::lock_guard lock(state_->mutex);
    // Started with the first save, not before: a program sets its signal
    // handling up before any thread of its own starts.
    if (!state_->started) {
        state_->started = true;
        // The lambda holds its own shared_ptr, so State lives on if the saver is destroyed while a
        // save hangs.
        std::thread([state = state_] { state->run(); }).detach();
    }
    ++state_->submitted;
    for (State::Job &waiting : state_->queue) {
        if (waiting.kind == kind) {
            // Replaced: counts as done, as its values are in the newer one.
            waiting.save = std::move(save);
            ++state_->done;
            return;
        }
    }
    state_->queue.push_back({kind, std::move(save)});
    state_->changed.notify_all();
}

bool BackgroundSaver::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    // A snapshot: saves submitted after this call are not waited for.
    const std::uint64_t target = state_->submitted;
    return state_->changed.wait_for(lock, timeout, [this, target] { return state_->done >= target; });
}

QString BackgroundSaver::failure(const std::string &kind) const
{
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->failures.find(kind);
    // Gives an empty QString for a kind that has never failed or never run.
    return found == state_->failures.end() ? QString() : found->second;
}

} // namespace servers
