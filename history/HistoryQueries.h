// Reading the focuser's history back, from any thread and any program, while
// another program writes it. Each call opens the file read-only for itself;
// a missing or foreign file reads as empty.
#pragma once

#include "history/HistoryTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace history {

// Oldest first, from fromMs (inclusive) to toMs (exclusive).
std::vector<ReadingRecord> readings(const QString &path, qint64 fromMs, qint64 toMs);
std::vector<RunRecord> runs(const QString &path, qint64 fromMs, qint64 toMs);
std::vector<MoveRecord> moves(const QString &path, qint64 fromMs, qint64 toMs);
// Every calibration since fromMs made through this library (every library
// when empty), oldest first.
std::vector<CalibrationRecord> calibrations(const QString &path, qint64 fromMs, const QString &library = {});

} // namespace history
