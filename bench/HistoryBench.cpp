// The focuser's history: what recording costs at the fastest poll, how long
// the window takes to load six hours of it at start, and how large the file
// grows over the nights kept.
#include "Benchmarks.h"

#include "history/HistoryQueries.h"
#include "history/HistoryStore.h"
#include "window/app/HistoryFeed.h"
#include "window/plot/PositionHistory.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>

namespace bench {
namespace {

constexpr qint64 kPollMs = 200;
constexpr qint64 kNightMs = 12LL * 3600 * 1000; // continuous reading all night
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

history::ReadingRecord at(qint64 ms)
{
    return {ms, 5.0 + double(ms % 997) / 1e4, history::ReadingSource::Continuous, history::Program::Window};
}

// Readings every 200 ms for `seconds` of real time, as continuous reading
// makes them: the process's processor time over that time.
double recordingShare(const QString &path, int seconds)
{
    history::Store::Options o;
    o.path = path;
    history::Store store(o);
    const double before = processSeconds();
    QElapsedTimer clock;
    clock.start();
    for (qint64 next = 0; next < seconds * 1000LL; next += kPollMs) {
        QThread::msleep(std::max<qint64>(0, next - clock.elapsed()));
        store.add(at(QDateTime::currentMSecsSinceEpoch()));
    }
    store.flush(10000);
    return (processSeconds() - before) / (double(clock.elapsed()) / 1000);
}

void writeNight(history::Store &store, qint64 startMs)
{
    for (qint64 ms = startMs; ms < startMs + kNightMs; ms += kPollMs)
        store.add(at(ms));
    for (qint64 ms = startMs; ms < startMs + kNightMs; ms += 60000)
        store.add(history::RunRecord{ms, ms + 120, ms % 120000 == 0, 255, history::Program::Window});
    store.flush(600000);
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

} // namespace

void historyFigures(QTextStream &out)
{
    out << "The focuser's history (an SQLite file, written on a worker thread)\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nelvaris/history.sqlite"));

    const double share = recordingShare(path, 10);
    out << QStringLiteral("  recording at 200 ms: %1 % of a core (%2)\n")
               .arg(share * 100, 0, 'f', 3)
               .arg(share <= 0.005 ? QStringLiteral("within 0.5 %") : QStringLiteral("OVER 0.5 %"));
    out.flush();

    // Six hours of 200 ms readings, loaded as the window does at start.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        history::Store::Options o;
        o.path = path;
        history::Store store(o);
        for (qint64 ms = now - plot::PositionHistory::kKeptMs; ms < now; ms += kPollMs)
            store.add(at(ms));
        store.flush(600000);
    }
    qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    {
        HistoryFeed feed({});
        plot::PositionHistory shown;
        QElapsedTimer load;
        load.start();
        feed.loadInto(shown, 0);
        const qint64 ms = load.elapsed();
        out << QStringLiteral("  loading 6 h at 200 ms (%1 readings) at start: %2 ms (%3)\n")
                   .arg(shown.readings().size())
                   .arg(ms)
                   .arg(ms < 300 ? QStringLiteral("under 300 ms") : QStringLiteral("OVER 300 ms"));
        out.flush();
    }

    // 33 nights of continuous reading, oldest first, trimmed to the 30 kept
    // as they come; one night alone gives the size per night.
    QTemporaryDir nights;
    const QString nightsPath = nights.filePath(QStringLiteral("history.sqlite"));
    history::Store::Options o;
    o.path = nightsPath;
    o.trimEveryMs = 0;
    qint64 oneNight = 0;
    {
        history::Store store(o);
        const int written = history::Store::kDefaultKeptNights + 3;
        for (int night = written; night >= 1; --night) {
            writeNight(store, now - night * kDayMs);
            if (night == written)
                oneNight = fileBytes(nightsPath);
        }
    }
    const qint64 bound = qint64(history::Store::kDefaultKeptNights) * oneNight * 11 / 10;
    const qint64 size = fileBytes(nightsPath);
    out << QStringLiteral("  33 nights of 12 h at 200 ms, 30 kept: %1 MB, %2 readings kept; one night %3 MB; bound "
                          "30 nights + 10 %% = %4 MB (%5)\n")
               .arg(double(size) / 1e6, 0, 'f', 1)
               .arg(history::readings(nightsPath, 0, now + 1).size())
               .arg(double(oneNight) / 1e6, 0, 'f', 1)
               .arg(double(bound) / 1e6, 0, 'f', 1)
               .arg(size <= bound ? QStringLiteral("within") : QStringLiteral("OVER"));
    out << "\n";
    out.flush();
}

} // namespace bench
