// What the programs share through the history: the latest calibration of the
// same adapter library, and the CSV export.
#include "focuser/ModelText.h"
#include "history/CsvExport.h"
#include "history/HistoryStore.h"
#include "history/SharedCalibration.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace history;

namespace {

// Milliseconds in one day: 86 400 000.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Every calibration is stored under this library path unless a row passes another one, and
// sharedCalibration always asks for this path.
const QString kLibrary = QStringLiteral("/usr/lib/nelvaris/libZelcor_DLL.so");

// One speed entry per listed speed. Forward and reverse share the rate but differ slightly in dead
// time and slack.
focuser::MotionModel model(std::initializer_list<int> speeds, double rate = 1e-4)
{
    focuser::MotionModel m;
    for (int speed : speeds)
        m.speeds.push_back({speed, {rate, 40, 20, 5}, {rate, 42, 21, 5}});
    return m;
}

// A calibration recorded by the INDI program, whose text is the model's texts joined with ';'.
CalibrationRecord calibrated(qint64 ms, const focuser::MotionModel &m, const QString &library = kLibrary)
{
    return {ms, Program::Indi, library, focuser::modelTexts(m).join(QLatin1Char(';'))};
}

} // namespace

class TestHistorySharing : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so each test gets a new empty folder and a database path
    // that does not exist yet.
    void init()
    {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("history.sqlite"));
    }

    // Columns: age of the latest calibration, the library it is stored under, whether it holds
    // both speeds, the outcome of a later move (empty for no move), whether a calibration is
    // expected back, and the forward full-speed rate expected.
    void theLatestFittingCalibrationIsShared_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("bothSpeeds");
        QTest::addColumn<QString>("moveSince");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<double>("rate");
        // The newest calibration, at 1e-4, is the one returned, not the older one at 3e-4.
        QTest::newRow("an hour old") << qint64(3600000) << kLibrary << true << QString() << true << 1e-4;
        QTest::newRow("another library") << qint64(3600000) << QStringLiteral("/other.so") << true << QString() << false
                                         << 0.0;
        // Eight days is past the one-week limit the row names, so nothing is shared.
        QTest::newRow("older than a week") << 8 * kDayMs << kLibrary << true << QString() << false << 0.0;
        // The latest that holds both speeds: the one before.
        QTest::newRow("latest without the fine speed")
            << qint64(3600000) << kLibrary << false << QString() << true << 3e-4;
        // A move that arrived keeps the calibration shared. The next two rows show that a stalled
        // or abandoned move stops the sharing.
        QTest::newRow("moves since arrived")
            << qint64(3600000) << kLibrary << true << QStringLiteral("arrived") << true << 1e-4;
        QTest::newRow("a move since stalled")
            << qint64(3600000) << kLibrary << true << QStringLiteral("stalled") << false << 0.0;
        QTest::newRow("a move since gave up")
            << qint64(3600000) << kLibrary << true << QStringLiteral("gave up") << false << 0.0;
    }
    void theLatestFittingCalibrationIsShared()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, library);
        QFETCH(bool, bothSpeeds);
        QFETCH(QString, moveSince);
        QFETCH(bool, shared);
        QFETCH(double, rate);
        // Every time here is relative to this value, and the same value is passed as "now" to
        // sharedCalibration.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        {
            Store::Options o;
            o.path = path_;
            // The Store lives only inside this block, so it is destroyed before sharedCalibration
            // opens the file.
            Store store(o);
            // An older calibration with another rate, which the newer one hides.
            store.add(calibrated(now - ageMs - 1000, model({255, 100}, 3e-4), library));
            // One second newer than the 3e-4 calibration, and stored under the row's library,
            // which may differ from the library being asked for.
            store.add(calibrated(now - ageMs, bothSpeeds ? model({255, 100}) : model({255}), library));
            if (!moveSince.isEmpty())
                store.add(MoveRecord{now - ageMs / 2, Program::Window, 1.0, moveSince, 2, 500, {}, {}});
            // Waits up to 5000 ms for everything added to be written.
            QVERIFY(store.flush(5000));
        }
        // Asks for the latest calibration of kLibrary that holds speeds 255 and 100, as seen at
        // now.
        const auto found = sharedCalibration(path_, kLibrary, 255, 100, now);
        QCOMPARE(found.has_value(), shared);
        if (shared)
            QCOMPARE(found->find(255, focuser::Direction::Forward)->ratePerMs, rate);
    }

    void noHistoryNoCalibration()
    {
        // The database file was never created, so there is nothing to share.
        QVERIFY(!sharedCalibration(path_, kLibrary, 255, 100, QDateTime::currentMSecsSinceEpoch()));
    }

    // A span is a number followed by s, m, h or d. No unit, a sign, another unit or empty text
    // gives nullopt, which value_or shows as -1.
    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("hours") << QStringLiteral("12h") << qint64(12 * 3600000);
        QTest::newRow("minutes") << QStringLiteral("90m") << qint64(90 * 60000);
        QTest::newRow("days") << QStringLiteral("2d") << 2 * kDayMs;
        QTest::newRow("seconds") << QStringLiteral("45s") << qint64(45000);
        QTest::newRow("no unit") << QStringLiteral("12") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-1h") << qint64(-1);
        QTest::newRow("unknown unit") << QStringLiteral("3w") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }
    void spans()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(spanMs(text).value_or(-1), ms);
    }

    void exportWritesEveryKindAsPlainCsv()
    {
        // A fixed instant with milliseconds and a UTC offset of zero, so the exported timestamps
        // can be compared as text.
        const qint64 t =
            QDateTime::fromString(QStringLiteral("2026-12-17T21:00:00.250Z"), Qt::ISODateWithMs).toMSecsSinceEpoch();
        {
            Store::Options o;
            o.path = path_;
            Store store(o);
            store.add(ReadingRecord{t, 3.2406, ReadingSource::Move, Program::Window});
            // A forward run at speed 255 that lasts 124 ms, so its end shows as .374.
            store.add(RunRecord{t, t + 124, true, 255, Program::Indi});
            store.add(MoveRecord{t,
                                 Program::Alpaca,
                                 3.5,
                                 QStringLiteral("failed"),
                                 2,
                                 900,
                                 {},
                                 QStringLiteral("=HYPERLINK(\"x\"), said the micrometer")});
            // This calibration lies a day before the export start of t - 1000, so it must be left
            // out.
            store.add(calibrated(t - kDayMs, model({255})));
            QVERIFY(store.flush(5000));
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(exportCsv(path_, out, t - 1000));
        const QList<QByteArray> lines = out.data().split('\n');
        QVERIFY(lines[0].startsWith("kind,time,program,source,position"));
        // A reading fills only its own columns. The empty fields pad the row to the header's
        // width.
        QCOMPARE(lines[1].trimmed(), QByteArray("reading,2026-12-17T21:00:00.250Z,window,move,3.2406,,,,,,,,,,,"));
        QVERIFY2(lines[2].startsWith("run,2026-12-17T21:00:00.250Z,indi,,,2026-12-17T21:00:00.374Z,forward,255"),
                 lines[2].constData());
        // Free text is quoted where it must be, and never read as a formula.
        QVERIFY2(lines[3].trimmed().endsWith(",\"'=HYPERLINK(\"\"x\"\"), said the micrometer\""), lines[3].constData());
        // The calibration a day before the span is left out.
        QCOMPARE(out.data().count("calibration,"), 0);
    }

private:
    // Recreated by init; resetting it deletes the previous folder and all its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestHistorySharing)
#include "test_history_sharing.moc"
