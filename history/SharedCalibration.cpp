/*
 * Finds a stored calibration that can be reused. sharedCalibration reads the library's
 * calibrations from the last kMostAgeDays and walks them newest first. It skips any model text
 * that is not valid or lacks both directions at either speed. It returns the first usable model
 * unless drifted() finds a stalled or gave-up move since then.
 */
#include "history/SharedCalibration.h"

#include "focuser/ModelText.h"
#include "history/HistoryQueries.h"

namespace history {
namespace {

bool drifted(const QString &path, qint64 sinceMs, qint64 nowMs)
{
    // toMs is exclusive, so nowMs + 1 includes a move at nowMs. Every move in the file is checked.
    for (const MoveRecord &move : moves(path, sinceMs, nowMs + 1))
        if (move.outcome == QLatin1String("stalled") || move.outcome == QLatin1String("gave up"))
            return true;
    return false;
}

bool holds(const focuser::MotionModel &model, int speed)
{
    return model.find(speed, focuser::Direction::Forward) && model.find(speed, focuser::Direction::Reverse);
}

} // namespace

std::optional<focuser::MotionModel> sharedCalibration(const QString &path, const QString &library, int fastSpeed,
                                                      int fineSpeed, qint64 nowMs)
{
    // No library, nothing known of the focuser: nothing to share.
    if (library.isEmpty())
        return std::nullopt;
    // Seven days is 604,800,000 ms.
    const qint64 oldest = nowMs - qint64(kMostAgeDays) * 24 * 3600 * 1000;
    const std::vector<CalibrationRecord> found = calibrations(path, oldest, library);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const focuser::MotionModel model = focuser::modelFromTexts(it->model.split(QLatin1Char(';')));
        if (!model.valid() || !holds(model, fastSpeed) || !holds(model, fineSpeed))
            continue;
        // Older calibrations predate the same stall, so none of them is tried.
        if (drifted(path, it->ms, nowMs))
            return std::nullopt;
        return model;
    }
    return std::nullopt;
}

} // namespace history
