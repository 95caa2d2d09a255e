#include "servers/FocuserRecorder.h"

#include "history/CoreRecords.h"
#include "history/Health.h"
#include "history/HistoryQueries.h"
#include "history/SharedCalibration.h"

#include <QDateTime>
#include <QSqlDatabase>

#include <atomic>
#include <cstdlib>

namespace servers {
namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

FocuserRecorder::FocuserRecorder(history::Program program, Log log, history::Store::Options options)
    : program_(program), log_(std::move(log)), options_(std::move(options))
{
    options_.problem = [this](const QString &problem) {
        if (log_)
            log_("the focuser's history: " + problem.toStdString());
    };
}

namespace {
// The recorder whose ending runs at exit(); none once it is gone.
std::atomic<FocuserRecorder *> endingRecorder{nullptr};
} // namespace

FocuserRecorder::~FocuserRecorder()
{
    FocuserRecorder *self = this;
    endingRecorder.compare_exchange_strong(self, nullptr);
    finish();
}

history::Store *FocuserRecorder::store()
{
    const std::lock_guard lock(storeMutex_);
    if (store_ || finished_)
        return store_.get();
    // Qt's SQL registries and the SQLite driver's plugin are loaded now,
    // and the program's ending is registered after them: a program that
    // ends through exit() switches the motor off, closes the adapter and
    // ends the writer before those go, never under it. (A plugin loaded
    // later, by the writer's first connection, would be unloaded first.)
    const QString loading = QStringLiteral("nelvaris-history-driver");
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), loading);
    QSqlDatabase::removeDatabase(loading);
    store_ = std::make_unique<history::Store>(options_);
    endingRecorder = this;
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] {
            if (FocuserRecorder *recorder = endingRecorder.load())
                recorder->ending_ ? recorder->ending_() : recorder->finish();
        });
    });
    return store_.get();
}

void FocuserRecorder::finish()
{
    std::unique_ptr<history::Store> ending;
    {
        const std::lock_guard lock(storeMutex_);
        finished_ = true;
        ending = std::move(store_);
    }
    // The store's destructor writes what is pending and joins its thread.
}

focuser::Callbacks FocuserRecorder::wrap(focuser::Focuser &core, const std::string &library, focuser::Callbacks own)
{
    store();
    focuser::Callbacks callbacks;
    callbacks.progress = [this, own](const focuser::Progress &progress) {
        reading(progress.position, progress.operation == focuser::Operation::Calibration
                                       ? history::ReadingSource::Calibration
                                       : history::ReadingSource::Move);
        if (own.progress)
            own.progress(progress);
    };
    callbacks.finished = [this, &core, &library, own](const focuser::Result &result) {
        finished(core, library, result);
        if (own.finished)
            own.finished(result);
    };
    callbacks.motor = [this, own](std::optional<focuser::Direction> running, int speed) {
        motor(running, speed);
        if (own.motor)
            own.motor(running, speed);
    };
    callbacks.reading = [this, &core, own] {
        reading(core.status().position, history::ReadingSource::Client);
        if (own.reading)
            own.reading();
    };
    return callbacks;
}

template <typename Record> void FocuserRecorder::add(const Record &record)
{
    const std::lock_guard lock(storeMutex_);
    if (store_)
        store_->add(record);
}

void FocuserRecorder::reading(const std::optional<double> &position, history::ReadingSource source)
{
    // Only what was read: a failed reading leaves a gap in the record.
    if (position)
        add(history::ReadingRecord{now(), *position, source, program_});
}

void FocuserRecorder::motor(std::optional<focuser::Direction> running, int speed)
{
    const std::lock_guard lock(runMutex_);
    if (running) {
        run_ = history::RunRecord{now(), 0, *running == focuser::Direction::Forward, speed, program_};
        return;
    }
    if (!run_)
        return;
    run_->endMs = now();
    add(*run_);
    run_.reset();
}

void FocuserRecorder::finished(focuser::Focuser &core, const std::string &library, const focuser::Result &result)
{
    if (result.operation == focuser::Operation::MoveTo && result.outcome != focuser::Outcome::Refused)
        add(history::moveRecord(result, program_, now()));
    if (result.operation != focuser::Operation::Calibration || result.outcome != focuser::Outcome::Done)
        return;
    const QString path = QString::fromStdString(library);
    const history::CalibrationRecord record = history::calibrationRecord(core.motionModel(), path, program_, now());
    // This library's calibrations before this one, read before it is
    // recorded, then this one last.
    std::vector<history::CalibrationRecord> before = history::calibrations(options_.path, 0, path);
    add(record);
    before.push_back(record);
    for (const QString &warning : history::healthWarnings(history::models(before)))
        if (log_)
            log_(warning.toStdString());
}

std::optional<focuser::MotionModel> FocuserRecorder::sharedModel(const std::string &library,
                                                                 const focuser::PositionerSettings &settings) const
{
    return history::sharedCalibration(options_.path, QString::fromStdString(library), settings.fastSpeed,
                                      settings.fineSpeed, now());
}

} // namespace servers
