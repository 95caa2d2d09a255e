#include "servers/FocuserRecorder.h"

#include "history/CoreRecords.h"
#include "history/Health.h"
#include "history/HistoryQueries.h"
#include "history/SharedCalibration.h"

#include <QDateTime>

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

history::Store &FocuserRecorder::store()
{
    if (!store_)
        store_ = std::make_unique<history::Store>(options_);
    return *store_;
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
    callbacks.reading = [this, &core, own] {
        reading(core.status().position, history::ReadingSource::Client);
        if (own.reading)
            own.reading();
    };
    return callbacks;
}

void FocuserRecorder::reading(const std::optional<double> &position, history::ReadingSource source)
{
    // Only what was read: a failed reading leaves a gap in the record.
    if (position)
        store_->add(history::ReadingRecord{now(), *position, source, program_});
}

void FocuserRecorder::finished(focuser::Focuser &core, const std::string &library, const focuser::Result &result)
{
    if (result.operation == focuser::Operation::MoveTo && result.outcome != focuser::Outcome::Refused)
        store_->add(history::moveRecord(result, program_, now()));
    if (result.operation != focuser::Operation::Calibration || result.outcome != focuser::Outcome::Done)
        return;
    const QString path = QString::fromStdString(library);
    const history::CalibrationRecord record = history::calibrationRecord(core.motionModel(), path, program_, now());
    // This library's calibrations before this one, read before it is
    // recorded, then this one last.
    std::vector<history::CalibrationRecord> before = history::calibrations(options_.path, 0, path);
    store_->add(record);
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
