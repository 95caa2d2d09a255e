// The window's part of the focuser's history (history/): what the window
// reads and runs is recorded beside the plot, the plot starts with the last
// hours of the record (the servers' readings too), and a calibration that
// any program made through the same adapter library is the window's too.
#pragma once

#include "focuser/FocuserTypes.h"
#include "history/HistoryStore.h"
#include "window/plot/PositionHistory.h"

#include <QString>

#include <functional>
#include <optional>

class HistoryFeed {
public:
    explicit HistoryFeed(std::function<void(const QString &)> problem);

    void reading(double position, plot::Source source);
    // The motor's start (a direction) or stop, as the core tells it.
    void motor(std::optional<focuser::Direction> running, int speed);
    // A calibration's or go-to's end.
    void operationEnded(const focuser::Result &result, const focuser::MotionModel &model, const QString &library);

    // The record's last span (as long as the plot keeps) into the plot's
    // model, whose clock reads `clockNowMs` now.
    void loadInto(plot::PositionHistory &plotHistory, qint64 clockNowMs) const;
    std::optional<focuser::MotionModel> sharedModel(const QString &library) const;
    const QString &path() const { return store_.path(); }
    // Writes what is pending, at most `timeoutMs`: the window's last second
    // before the process ends.
    void flush(int timeoutMs) { store_.flush(timeoutMs); }

private:
    history::Store store_;
    std::optional<qint64> runStartMs_;
    bool runForward_ = true;
    int runSpeed_ = 0;
};
