// The history as CSV, for a spreadsheet or a notebook: one row per record,
// its kind in the first column (reading, run, move, calibration), times in
// UTC as ISO 8601 with milliseconds, numbers with a point.
#pragma once

#include <QIODevice>
#include <QString>

#include <optional>

namespace history {

// "12h", "90m", "2d", "45s": how far back; nothing for a text that is not one.
std::optional<qint64> spanMs(const QString &text);

// Writes every record since fromMs, oldest first within each kind. False
// when the device refused a write.
bool exportCsv(const QString &storePath, QIODevice &out, qint64 fromMs);

// The command line's --export-history FILE [--since SPAN]: the whole history
// (or the last SPAN of it) into FILE, "-" for standard output. The exit
// status: 0 when written; 2 for a SPAN that is not one; 1 when FILE could not
// be written. What went wrong goes to standard error.
int exportCommand(const QString &storePath, const QString &file, const QString &since);

} // namespace history
