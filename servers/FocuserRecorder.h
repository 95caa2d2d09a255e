// What a server's focuser core does, recorded in the focuser's history (the
// file the window and the other server share): every reading with where it
// came from, every motor run, every move to a position with how it ended,
// every calibration
// with its model; after a calibration, the focuser's health told once
// through the log. Recording never holds the core: the history writes on a
// thread of its own.
#pragma once

#include "focuser/Focuser.h"
#include "history/HistoryStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace servers {

class FocuserRecorder {
public:
    using Log = std::function<void(const std::string &)>;

    FocuserRecorder(history::Program program, Log log, history::Store::Options options = {});
    ~FocuserRecorder();
    FocuserRecorder(const FocuserRecorder &) = delete;
    FocuserRecorder &operator=(const FocuserRecorder &) = delete;

    // The callbacks to give the core: `own`, with the recording added. The
    // core and `library` (the adapter library's path) must outlive them.
    focuser::Callbacks wrap(focuser::Focuser &core, const std::string &library, focuser::Callbacks own);

    // The latest calibration any program recorded through this library at
    // the positioner's two speeds, when one may be used
    // (history/SharedCalibration.h).
    std::optional<focuser::MotionModel> sharedModel(const std::string &library,
                                                    const focuser::PositionerSettings &settings) const;

    // Writes what is pending and ends the writer, once the core is closed
    // for good (the program ends): no thread of the history's outlives the
    // program's own. Any thread; later records are dropped.
    void finish();
    // The program's own ending (motor off, adapter closed, then finish()),
    // which a program that ends through exit() runs before Qt's SQL
    // registries go. Without one, exit() only finishes the record.
    void setEnding(std::function<void()> ending) { ending_ = std::move(ending); }

private:
    void finished(focuser::Focuser &core, const std::string &library, const focuser::Result &result);
    void reading(const std::optional<double> &position, history::ReadingSource source);
    // Under the adapter's lock: notes the start, records the run at its stop.
    void motor(std::optional<focuser::Direction> running, int speed);

    // Made at the first connection: a program that only answers --help
    // starts no writer thread.
    history::Store *store();
    template <typename Record> void add(const Record &record);

    history::Program program_;
    Log log_;
    history::Store::Options options_;
    std::mutex storeMutex_; // store_ made or ended
    std::unique_ptr<history::Store> store_;
    bool finished_ = false;
    std::function<void()> ending_;
    std::mutex runMutex_;
    std::optional<history::RunRecord> run_; // the run under way, from its start
};

} // namespace servers
