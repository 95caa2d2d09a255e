// The window on the focuser's history: the plot starts with the last hours
// of the record, the servers' readings marked as theirs; what the window
// reads is recorded; a calibration any program recorded through the same
// library is the window's, and the window's is the servers'.
#include "history/CoreRecords.h"
#include "history/HistoryQueries.h"
#include "history/HistoryStore.h"
#include "history/SharedCalibration.h"
#include "support/WindowFixture.h"
#include "window/app/HistoryFeed.h"
#include "window/plot/HealthView.h"
#include "window/positioning/PositioningConstants.h"

#include <QDateTime>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace history;

namespace {

constexpr qint64 kHourMs = 3600LL * 1000;
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

focuser::MotionModel windowModel(double rate)
{
    const focuser::Motion m{rate, 30, 10, 4};
    return focuser::MotionModel{{{positioning::kFullSpeed, m, m}, {positioning::kLowSpeed, m, m}}};
}

void record(std::initializer_list<ReadingRecord> readings, std::initializer_list<CalibrationRecord> calibrations = {})
{
    Store store(Store::Options{});
    for (const ReadingRecord &r : readings)
        store.add(r);
    for (const CalibrationRecord &c : calibrations)
        store.add(c);
    QVERIFY(store.flush(5000));
}

QString simulatorPath()
{
    return qEnvironmentVariable("NELVARIS_SIMULATOR");
}

} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT
private slots:
    void thePlotStartsWithTheLastHoursOfTheRecord()
    {
        WindowFixture f;
        record({{now() - 7 * kHourMs, 1.0, ReadingSource::Continuous, Program::Window},
                {now() - kHourMs, 2.0, ReadingSource::Continuous, Program::Window},
                {now() - kHourMs + 200, 2.5, ReadingSource::Client, Program::Alpaca},
                {now() - kHourMs + 400, 2.7, ReadingSource::Move, Program::Indi}});
        f.open();
        const plot::PositionHistory &h = f.window().history();
        // Seven hours ago is older than the plot keeps.
        QCOMPARE(h.readings().size(), 3);
        QCOMPARE(h.readings().at(0).position, 2.0);
        QCOMPARE(h.readings().at(0).source, plot::Source::Continuous);
        QCOMPARE(h.readings().at(1).source, plot::Source::Alpaca);
        QCOMPARE(h.readings().at(2).source, plot::Source::Indi);
        // On the plot's clock, an hour before the window opened.
        const qint64 wall = h.wallClockMs(h.readings().at(0).ms);
        QVERIFY2(std::abs(wall - (now() - kHourMs)) < 60000, qPrintable(QString::number(wall)));
    }

    void whatTheWindowReadsIsRecorded()
    {
        WindowFixture f;
        const QString path = defaultPath();
        f.open();
        f.fake().setReading("3.2406");
        f.ui().cmdReadFocus->click();
        f.close();
        f.reopen(); // the first window's history is written as it goes
        const auto found = readings(path, 0, now() + 1);
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(float(found[0].position), 3.2406f);
        QCOMPARE(found[0].program, Program::Window);
        QCOMPARE(found[0].source, ReadingSource::Read);
    }

    void aServersCalibrationIsTheWindows()
    {
        ZelcorBinding binding(simulatorPath()); // outlives the window
        WindowFixture f;
        record({}, {calibrationRecord(windowModel(2e-4), binding.libraryPath(), Program::Alpaca, now() - kHourMs)});
        f.open(binding);
        QVERIFY(f.state().Calibrated);
        QCOMPARE(f.state().HiSpeed, 2e-4f);
        // The health view lists it.
        f.window().health().refresh();
        QCOMPARE(f.window().health().table().rowCount(), 2);
    }

    void anotherLibrarysCalibrationIsNot()
    {
        ZelcorBinding binding(simulatorPath()); // outlives the window
        WindowFixture f;
        record({}, {calibrationRecord(windowModel(2e-4), QStringLiteral("/elsewhere/libZelcor_DLL.so"), Program::Alpaca,
                                      now() - kHourMs)});
        f.open(binding);
        QVERIFY(!f.state().Calibrated);
    }

    void theWindowsCalibrationIsTheServers()
    {
        const WindowFixture f; // the history of a first start
        const QString library = simulatorPath();
        {
            HistoryFeed feed({});
            focuser::Result done;
            done.operation = focuser::Operation::Calibration;
            done.outcome = focuser::Outcome::Done;
            feed.operationEnded(done, windowModel(3e-4), library);
        }
        // What a server asks when it connects, at the window's two speeds.
        const auto shared =
            sharedCalibration(defaultPath(), library, positioning::kFullSpeed, positioning::kLowSpeed, now());
        QVERIFY(shared);
        QCOMPARE(shared->find(positioning::kFullSpeed, focuser::Direction::Forward)->ratePerMs, 3e-4);
    }

    void aHealthWarningShowsBesideThePlot()
    {
        ZelcorBinding binding(simulatorPath()); // outlives the window
        WindowFixture f;
        const qint64 t = now() - 10 * kHourMs;
        record({}, {calibrationRecord(windowModel(2e-4), binding.libraryPath(), Program::Indi, t),
                    calibrationRecord(windowModel(2e-4), binding.libraryPath(), Program::Indi, t + 1),
                    calibrationRecord(windowModel(2e-4), binding.libraryPath(), Program::Indi, t + 2),
                    calibrationRecord(windowModel(1.5e-4), binding.libraryPath(), Program::Window, t + 3)});
        f.open(binding);
        f.window().health().refresh();
        QVERIFY2(f.window().health().warningText().contains(
                     QStringLiteral("Rate at full speed forward 25 % below its median of the last 3")),
                 qPrintable(f.window().health().warningText()));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
