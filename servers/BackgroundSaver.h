// Writes to the disk on a thread of its own, so that nobody who hands it a
// save waits for the disk: not the event loop that answers a stop, not the
// core's thread, not a lock that a stop or a read needs. Saves run one at a
// time, in the order given; a save of a kind that has not started yet is
// replaced by a newer one of the same kind (only the latest settings count).
//
// The thread starts with the first save. A save reports whether it reached
// the disk; the saver keeps the last
// failure of every kind until a save of that kind succeeds, and tells a
// failure once (through `warn`, on the saver's thread) until then.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace servers {

class BackgroundSaver {
public:
    // A save: empty when written, else why not (a sentence for a user).
    using Save = std::function<QString()>;
    using Warn = std::function<void(const std::string &kind, const QString &why)>;

    explicit BackgroundSaver(Warn warn);
    // Finishes what was handed in, waiting up to kEndWait for the disk;
    // a save still hanging after that is left to its thread, which the
    // process's end takes with it.
    ~BackgroundSaver();
    BackgroundSaver(const BackgroundSaver &) = delete;
    BackgroundSaver &operator=(const BackgroundSaver &) = delete;

    void submit(const std::string &kind, Save save);
    // Waits until every save handed in so far has run; false when the disk
    // kept one longer than `timeout`.
    bool flush(std::chrono::milliseconds timeout);
    // Why the last save of this kind did not reach the disk; empty when it
    // did, or none has run.
    QString failure(const std::string &kind) const;

    static constexpr std::chrono::seconds kEndWait{5};

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace servers
