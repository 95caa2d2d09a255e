/*
 * Writes the history as CSV. spanMs() reads the --since text. exportCsv() queries each kind of
 * record from the store and writes one kind after another through Rows. Rows writes the header
 * first, places each value by its column name and escapes every field with field().
 * exportCommand() ties these to the command line, writing straight to standard output or through a
 * QSaveFile.
 */
#include "history/CsvExport.h"

#include "history/HistoryQueries.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <limits>

namespace history {
namespace {

// Rows::add() finds each value's place by these names, so a renamed column must be renamed at
// every call as well.
const QStringList kColumns = {
    QStringLiteral("kind"),     QStringLiteral("time"),     QStringLiteral("program"),   QStringLiteral("source"),
    QStringLiteral("position"), QStringLiteral("end_time"), QStringLiteral("direction"), QStringLiteral("speed"),
    QStringLiteral("target"),   QStringLiteral("outcome"),  QStringLiteral("passes"),    QStringLiteral("elapsed_ms"),
    QStringLiteral("error"),    QStringLiteral("library"),  QStringLiteral("model"),     QStringLiteral("message"),
};

QString when(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}
QString number(double value)
{
    // Ten significant digits: 1234.5678901 is written as 1234.56789, and very large or small
    // values take an exponent.
    return QString::number(value, 'g', 10);
}

// Quoted when it holds a separator, a quote or a line break, as RFC 4180 has
// it. A leading = + - @ is kept from a spreadsheet's formula reading by a
// quote mark of its own, since messages and library paths are free text.
QString field(const QString &text)
{
    // A plain number such as -12.5 or +3e-4 matches the pattern and gets no mark, while "-abc"
    // becomes "'-abc".
    QString value = text;
    if (!value.isEmpty() && QStringLiteral("=+-@").contains(value.front())
        && !QRegularExpression(QStringLiteral("^[-+]?[0-9.eE+-]+$")).match(value).hasMatch())
        value.prepend(QLatin1Char('\''));
    // Quoting comes after the mark, and inner quotes are doubled: a"b becomes "a""b".
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n'))
        || value.contains(QLatin1Char('\r')))
        value = QLatin1Char('"') + value.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return value;
}

class Rows {
public:
    // The header row goes out when Rows is built, before any record.
    explicit Rows(QIODevice &out) : out_(out) { write(kColumns); }
    bool ok() const { return ok_; }

    void add(const QString &kind, std::initializer_list<std::pair<const char *, QString>> values)
    {
        // Columns not named in the call stay empty.
        QStringList row(kColumns.size());
        row[0] = kind;
        for (const auto &[column, value] : values)
            row[kColumns.indexOf(QLatin1String(column))] = value;
        write(row);
    }

private:
    void write(const QStringList &row)
    {
        QStringList fields;
        for (const QString &value : row)
            fields << field(value);
        // Once a write fails, ok_ is false and the && skips every later write.
        ok_ = ok_ && out_.write((fields.join(QLatin1Char(',')) + QLatin1String("\r\n")).toUtf8()) >= 0;
    }

    QIODevice &out_;
    bool ok_ = true;
};

} // namespace

std::optional<qint64> spanMs(const QString &text)
{
    // One to six digits and one unit letter, after trimming: "12h" is 12 × 3600000 = 43200000 ms.
    // The largest, 999999d, fits easily in qint64.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,6})([smhd])$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 count = match.captured(1).toLongLong();
    const QChar unit = match.captured(2).front();
    // Only s, m, h and d can match, so anything else here is d.
    const qint64 unitMs = unit == QLatin1Char('s')   ? 1000
                          : unit == QLatin1Char('m') ? 60000
                          : unit == QLatin1Char('h') ? 3600000
                                                     : 86400000;
    return count * unitMs;
}

bool exportCsv(const QString &storePath, QIODevice &out, qint64 fromMs)
{
    // There is no upper bound: every record from fromMs on.
    const qint64 toMs = std::numeric_limits<qint64>::max();
    Rows rows(out);
    for (const ReadingRecord &r : readings(storePath, fromMs, toMs))
        rows.add(QStringLiteral("reading"), {{"time", when(r.ms)},
                                             {"program", programName(r.program)},
                                             {"source", sourceName(r.source)},
                                             {"position", number(r.position)}});
    for (const RunRecord &r : runs(storePath, fromMs, toMs))
        rows.add(QStringLiteral("run"),
                 {{"time", when(r.startMs)},
                  {"program", programName(r.program)},
                  {"end_time", when(r.endMs)},
                  {"direction", r.forward ? QStringLiteral("forward") : QStringLiteral("reverse")},
                  {"speed", QString::number(r.speed)}});
    for (const MoveRecord &m : moves(storePath, fromMs, toMs))
        rows.add(QStringLiteral("move"), {{"time", when(m.ms)},
                                          {"program", programName(m.program)},
                                          {"target", number(m.target)},
                                          {"outcome", m.outcome},
                                          {"passes", QString::number(m.passes)},
                                          {"elapsed_ms", number(m.elapsedMs)},
                                          {"error", m.error ? number(*m.error) : QString()},
                                          {"message", m.message}});
    // Calibrations are queried from fromMs alone, with no end.
    for (const CalibrationRecord &c : calibrations(storePath, fromMs))
        rows.add(
            QStringLiteral("calibration"),
            {{"time", when(c.ms)}, {"program", programName(c.program)}, {"library", c.library}, {"model", c.model}});
    return rows.ok();
}

int exportCommand(const QString &storePath, const QString &file, const QString &since)
{
    // An empty --since is a span of 0, and fromMs below becomes 0: the whole history.
    const std::optional<qint64> span = since.isEmpty() ? std::optional<qint64>(0) : spanMs(since);
    if (!span) {
        std::fprintf(stderr, "nelvaris: --since takes a span such as 12h, 90m, 2d or 45s, not \"%s\"\n",
                     qPrintable(since));
        return 2;
    }
    // "2d" reaches back 172800000 ms from now.
    const qint64 fromMs = since.isEmpty() ? 0 : QDateTime::currentMSecsSinceEpoch() - *span;
    if (file == QLatin1String("-")) {
        QFile out;
        // Standard output is written directly, so a failed export may leave part of its rows
        // there.
        return out.open(stdout, QIODevice::WriteOnly) && exportCsv(storePath, out, fromMs) ? 0 : 1;
    }
    // Written whole or not at all: an export cut short by a full disk leaves
    // no half a file behind.
    QSaveFile out(file);
    // commit() runs only after every row was written; a failure at any of the three steps reports
    // the file's errorString.
    if (!out.open(QIODevice::WriteOnly) || !exportCsv(storePath, out, fromMs) || !out.commit()) {
        std::fprintf(stderr, "nelvaris: cannot write %s: %s\n", qPrintable(file), qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

} // namespace history
