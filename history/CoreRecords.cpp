/*
 * Turns the focuser core's results and motion models into history records and back. Outcomes
 * become fixed lowercase names. A model is stored as its texts joined by ';', and split again on
 * ';' to read it back.
 */
#include "history/CoreRecords.h"

#include "focuser/ModelText.h"

namespace history {

QString outcomeName(focuser::Outcome outcome)
{
    switch (outcome) {
    case focuser::Outcome::None:
        // None, and any value outside the cases, gives "none".
        break;
    case focuser::Outcome::Done:
        return QStringLiteral("done");
    case focuser::Outcome::Arrived:
        return QStringLiteral("arrived");
    case focuser::Outcome::Stalled:
        return QStringLiteral("stalled");
    case focuser::Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case focuser::Outcome::GaveUp:
        return QStringLiteral("gave up");
    case focuser::Outcome::Refused:
        return QStringLiteral("refused");
    case focuser::Outcome::Failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("none");
}

MoveRecord moveRecord(const focuser::Result &result, Program program, qint64 nowMs)
{
    MoveRecord move;
    move.ms = nowMs;
    move.program = program;
    // A result without a target records 0. The error stays unset unless both target and position
    // are known.
    move.target = result.target.value_or(0);
    move.outcome = outcomeName(result.outcome);
    move.passes = result.passes;
    move.elapsedMs = result.elapsedMs;
    // A target of 10.5 and a position of 10.2 give an error of 0.3.
    if (result.target && result.position)
        move.error = *result.target - *result.position;
    move.message = QString::fromStdString(result.message);
    return move;
}

CalibrationRecord calibrationRecord(const focuser::MotionModel &model, const QString &library, Program program,
                                    qint64 nowMs)
{
    return {nowMs, program, library, focuser::modelTexts(model).join(QLatin1Char(';'))};
}

std::vector<focuser::MotionModel> models(const std::vector<CalibrationRecord> &calibrations)
{
    std::vector<focuser::MotionModel> out;
    for (const CalibrationRecord &c : calibrations)
        if (focuser::MotionModel m = focuser::modelFromTexts(c.model.split(QLatin1Char(';'))); m.valid())
            out.push_back(m);
    return out;
}

} // namespace history
