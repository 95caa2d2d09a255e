// The focuser core's results as history records, the same for every front
// end that records them.
#pragma once

#include "focuser/FocuserTypes.h"
#include "history/HistoryTypes.h"

namespace history {

// "arrived", "stalled", "cancelled", "gave up", "refused", "failed", "done".
QString outcomeName(focuser::Outcome outcome);

// A finished move to a position: where it was to go, how it ended, and the
// distance left when the focuser was read at its end.
MoveRecord moveRecord(const focuser::Result &result, Program program, qint64 nowMs);

// A calibration's model, recorded for the adapter library it was made
// through.
CalibrationRecord calibrationRecord(const focuser::MotionModel &model, const QString &library, Program program,
                                    qint64 nowMs);

// The same calibrations' models, oldest first: what the health rule reads.
std::vector<focuser::MotionModel> models(const std::vector<CalibrationRecord> &calibrations);

} // namespace history
