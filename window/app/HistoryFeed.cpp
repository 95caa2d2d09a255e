/*
 * Records what the window reads and how the motor runs into a history::Store, and replays that
 * record onto the plot. Plot sources are turned into stored reading sources on the way in and back
 * on the way out. A motor start is only remembered in the run fields, and the stop that follows
 * writes it as one run record. loadInto reads readings and runs from the store's file, merges them
 * in time order and shifts their wall-clock times onto the plot's own clock. sharedModel asks the
 * same file for a calibration made through a given adapter library.
 */
#include "window/app/HistoryFeed.h"

#include "history/CoreRecords.h"
#include "history/HistoryQueries.h"
#include "history/SharedCalibration.h"
#include "window/positioning/PositioningConstants.h"

#include <QDateTime>

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Indi and Alpaca have no window-side source, so they fall out of the switch and are stored as
// Client.
history::ReadingSource recorded(plot::Source source)
{
    switch (source) {
    case plot::Source::Read:
        return history::ReadingSource::Read;
    case plot::Source::Continuous:
        return history::ReadingSource::Continuous;
    case plot::Source::GoTo:
        return history::ReadingSource::Move;
    case plot::Source::Calibration:
        return history::ReadingSource::Calibration;
    case plot::Source::Indi:
    case plot::Source::Alpaca:
        break;
    }
    return history::ReadingSource::Client;
}

// The program is checked first: a reading from a program other than Window or Indi shows as
// Alpaca, whatever its source. A window reading stored as Client has no plot source of its own and
// shows as Continuous. A window GoTo is stored as Move and shows as GoTo again.
plot::Source shown(const history::ReadingRecord &reading)
{
    if (reading.program == history::Program::Indi)
        return plot::Source::Indi;
    if (reading.program != history::Program::Window)
        return plot::Source::Alpaca;
    switch (reading.source) {
    case history::ReadingSource::Read:
        return plot::Source::Read;
    case history::ReadingSource::Continuous:
        return plot::Source::Continuous;
    case history::ReadingSource::Move:
        return plot::Source::GoTo;
    case history::ReadingSource::Calibration:
        return plot::Source::Calibration;
    case history::ReadingSource::Client:
        break;
    }
    return plot::Source::Continuous;
}

history::Store::Options options(std::function<void(const QString &)> problem)
{
    history::Store::Options o;
    o.problem = std::move(problem);
    return o;
}

} // namespace

HistoryFeed::HistoryFeed(std::function<void(const QString &)> problem) : store_(options(std::move(problem))) {}

void HistoryFeed::reading(double position, plot::Source source)
{
    store_.add(history::ReadingRecord{now(), position, recorded(source), history::Program::Window});
}

// A direction only remembers the start, overwriting any start not yet stopped. A stop writes one
// run from that start to now. A stop without a remembered start writes nothing, so a second stop
// in a row adds no record.
void HistoryFeed::motor(std::optional<focuser::Direction> running, int speed)
{
    if (running) {
        runStartMs_ = now();
        runForward_ = *running == focuser::Direction::Forward;
        runSpeed_ = speed;
        return;
    }
    if (runStartMs_)
        store_.add(history::RunRecord{*runStartMs_, now(), runForward_, runSpeed_, history::Program::Window});
    runStartMs_.reset();
}

void HistoryFeed::operationEnded(const focuser::Result &result, const focuser::MotionModel &model,
                                 const QString &library)
{
    // Refused go-tos are not recorded, but any other outcome is. A calibration is recorded only
    // when it is Done.
    if (result.operation == focuser::Operation::MoveTo && result.outcome != focuser::Outcome::Refused)
        store_.add(history::moveRecord(result, history::Program::Window, now()));
    if (result.operation == focuser::Operation::Calibration && result.outcome == focuser::Outcome::Done)
        store_.add(history::calibrationRecord(model, library, history::Program::Window, now()));
}

void HistoryFeed::loadInto(plot::PositionHistory &plotHistory, qint64 clockNowMs) const
{
    const qint64 wallNow = now();
    const qint64 from = wallNow - plot::PositionHistory::kKeptMs;
    // Wall-clock times onto the plot's clock, which reads clockNowMs now.
    const auto onClock = [&](qint64 wallMs) { return wallMs - wallNow + clockNowMs; };
    const std::vector<history::RunRecord> runs = history::runs(path(), from, wallNow + 1);
    auto run = runs.begin();
    for (const history::ReadingRecord &r : history::readings(path(), from, wallNow + 1)) {
        // The rings take their items in time order: the runs that began
        // before this reading first.
        for (; run != runs.end() && run->startMs <= r.ms; ++run) {
            plotHistory.motorStarted(onClock(run->startMs), run->forward);
            // Each stored run is complete, so its stop is given right after its start, both at
            // their recorded times.
            plotHistory.motorStopped(onClock(run->endMs));
        }
        plotHistory.add(onClock(r.ms), r.position, shown(r));
    }
    // The runs that began after the last reading, or every run when the span holds no reading.
    for (; run != runs.end(); ++run) {
        plotHistory.motorStarted(onClock(run->startMs), run->forward);
        plotHistory.motorStopped(onClock(run->endMs));
    }
}

std::optional<focuser::MotionModel> HistoryFeed::sharedModel(const QString &library) const
{
    return history::sharedCalibration(path(), library, positioning::kFullSpeed, positioning::kLowSpeed, now());
}
