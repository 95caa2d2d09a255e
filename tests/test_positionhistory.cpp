// The model behind the position plot, without widgets: readings kept in
// order with their sources, motor runs, memory that stays bounded over a
// whole night of the fastest continuous reading, the gaps the plot leaves,
// and where its ticks fall.
#include "window/plot/PlotTicks.h"
#include "window/plot/PositionHistory.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using plot::PositionHistory;
using plot::Source;

// Each slot builds its own PositionHistory, so no state passes between tests and they can run in
// any order.
class PositionHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void readingsKeepTheirOrderAndSource();
    void aNightAtTheFastestPollStaysBounded();
    void aFullRingDropsTheOldestFirst();
    void firstReadingFrom_data();
    void firstReadingFrom();
    void motorRunsOpenAndClose();
    void runsBeforeTheClocksZeroStayEnded();
    void gaps_data();
    void gaps();
    void wallClockFollowsTheOrigin();
    void valueTicks_data();
    void valueTicks();
    void clockTicks_data();
    void clockTicks();
};

void PositionHistoryTest::readingsKeepTheirOrderAndSource()
{
    PositionHistory h;
    // One source per reading, so a mix-up of source or order between the four readings would show.
    const Source sources[] = {Source::Read, Source::Continuous, Source::GoTo, Source::Calibration};
    for (int i = 0; i < 4; ++i)
        h.add(100 * i, 5.0 + i, sources[i]);
    QCOMPARE(h.readings().size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(h.readings().at(i).ms, 100 * i);
        QCOMPARE(h.readings().at(i).position, 5.0 + i);
        QCOMPARE(h.readings().at(i).source, sources[i]);
    }
}

void PositionHistoryTest::aNightAtTheFastestPollStaysBounded()
{
    // Twelve hours of readings every 200 ms, a motor run every minute.
    PositionHistory h;
    const qint64 night = 12LL * 3600 * 1000;
    std::size_t bytesAfterSixHours = 0;
    for (qint64 ms = 0; ms < night; ms += 200) {
        // The position wanders by at most 0.0008 with the millisecond, so successive readings
        // differ while staying near 5.0.
        h.add(ms, 5.0 + double(ms % 1000) / 1e6, Source::Continuous);
        // A run starts on every whole minute, forward on even minutes and reverse on odd ones, so
        // the kept runs hold both directions.
        if (ms % 60000 == 0)
            h.motorStarted(ms, (ms / 60000) % 2 == 0);
        // Each run ends 400 ms after it starts, two readings later, so runs open and close while
        // readings keep arriving.
        if (ms % 60000 == 400)
            h.motorStopped(ms);
        // By this time one full kept span of readings has gone in, so any growth after it would
        // show in the comparison below.
        if (ms == PositionHistory::kKeptMs)
            bytesAfterSixHours = h.bytes();
    }
    QVERIFY(bytesAfterSixHours > 0);
    // No growth in the second half of the night, and a few MB at most.
    QCOMPARE(h.bytes(), bytesAfterSixHours);
    QVERIFY2(h.bytes() < 8u * 1024 * 1024, qPrintable(QString::number(h.bytes())));
    // The last six hours are all there, nothing older.
    const qint64 last = night - 200;
    // The loop's last reading is at 43,200,000 - 200 = 43,199,800 ms.
    QCOMPARE(h.readings().at(h.readings().size() - 1).ms, last);
    QVERIFY(h.readings().at(0).ms >= last - PositionHistory::kKeptMs);
    // Readings 200 ms apart over the kept span, counting both ends of it, hence the + 1.
    QCOMPARE(h.readings().size(), PositionHistory::kKeptMs / 200 + 1);
    // At most one run starts per minute of the kept span, plus one that straddles its older edge.
    QVERIFY(h.runs().size() <= PositionHistory::kKeptMs / 60000 + 1);
}

void PositionHistoryTest::aFullRingDropsTheOldestFirst()
{
    // Readings faster than any poll (a go-to's samples): the count bounds.
    PositionHistory h;
    // Readings 1 ms apart cover far less time than the kept span, so only the count limit can drop
    // them.
    const qsizetype total = PositionHistory::kMostReadings + 1234;
    for (qsizetype i = 0; i < total; ++i)
        h.add(qint64(i), double(i), Source::GoTo);
    QCOMPARE(h.readings().size(), PositionHistory::kMostReadings);
    // With 1234 readings over the limit, the first kept reading has position 1234, so exactly the
    // oldest 1234 went.
    QCOMPARE(h.readings().at(0).position, double(total - PositionHistory::kMostReadings));
    // The kept readings stay contiguous with no holes, so the ring dropped from the old end only.
    for (qsizetype i = 1; i < h.readings().size(); ++i)
        QVERIFY(h.readings().at(i).ms == h.readings().at(i - 1).ms + 1);
}

void PositionHistoryTest::firstReadingFrom_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qsizetype>("index");
    // Readings at 10, 20, 20, 30.
    QTest::newRow("before all") << qint64(0) << qsizetype(0);
    QTest::newRow("at the first") << qint64(10) << qsizetype(0);
    QTest::newRow("between") << qint64(15) << qsizetype(1);
    // With two readings at 20, the first of them, index 1, is the answer.
    QTest::newRow("at a repeated time") << qint64(20) << qsizetype(1);
    QTest::newRow("at the last") << qint64(30) << qsizetype(3);
    QTest::newRow("after all") << qint64(31) << qsizetype(4);
}

void PositionHistoryTest::firstReadingFrom()
{
    QFETCH(qint64, from);
    QFETCH(qsizetype, index);
    PositionHistory h;
    // The repeated 20 is on purpose, for the "at a repeated time" row.
    for (qint64 ms : {10, 20, 20, 30})
        h.add(ms, 1.0, Source::Read);
    QCOMPARE(h.firstReadingFrom(from), index);
}

void PositionHistoryTest::motorRunsOpenAndClose()
{
    PositionHistory h;
    // A stop with no open run is ignored, and no empty run is made.
    h.motorStopped(5); // nothing runs: nothing to close
    QCOMPARE(h.runs().size(), 0);
    h.motorStarted(10, true);
    // The run has no end yet, so it counts as running.
    QVERIFY(h.runs().at(0).running());
    // A reversal without an off between: two runs.
    h.motorStarted(30, false);
    h.motorStopped(50);
    QCOMPARE(h.runs().size(), 2);
    QCOMPARE(h.runs().at(0).endMs, qint64(30));
    QVERIFY(h.runs().at(0).forward);
    QCOMPARE(h.runs().at(1).startMs, qint64(30));
    QCOMPARE(h.runs().at(1).endMs, qint64(50));
    QVERIFY(!h.runs().at(1).forward);
}

using Times = QList<qint64>;
using Flags = QList<bool>;

void PositionHistoryTest::runsBeforeTheClocksZeroStayEnded()
{
    // The runs loaded from the recorded history lie before the clock's 0.
    PositionHistory h;
    h.motorStarted(-5000, true);
    h.motorStopped(-4000);
    h.motorStarted(10, false);
    h.motorStopped(20);
    QCOMPARE(h.runs().size(), 2);
    QCOMPARE(h.runs().at(0).endMs, qint64(-4000));
    QCOMPARE(h.runs().at(1).startMs, qint64(10));
    // Dropped once they are older than the hours kept, as any ended run.
    h.add(PositionHistory::kKeptMs - 4500, 5.0, Source::Read);
    QCOMPARE(h.runs().size(), 2);
    // Now the kept span begins at 0, so the run ended at -4000 is older than it and goes, while
    // the run from 10 stays.
    h.add(PositionHistory::kKeptMs, 5.0, Source::Read);
    QCOMPARE(h.runs().size(), 1);
    QCOMPARE(h.runs().at(0).startMs, qint64(10));
}

void PositionHistoryTest::gaps_data()
{
    QTest::addColumn<Times>("readings");
    QTest::addColumn<Times>("failures");
    QTest::addColumn<Flags>("afterGap");
    // The first reading always starts after a gap, since nothing comes before it to join.
    QTest::newRow("continuous at 200 ms") << Times{0, 200, 400, 600} << Times{} << Flags{true, false, false, false};
    // The 2000 ms between 1000 and 3000 is still joined, so a single missed poll at 1000 ms does
    // not break the line.
    QTest::newRow("continuous at 1000 ms, a tick missed")
        << Times{0, 1000, 3000, 4000} << Times{} << Flags{true, false, false, false};
    // The 8000 ms between 200 and 8200 is over the longest joined span, so 8200 starts a new
    // segment.
    QTest::newRow("an 8 s run with no readings")
        << Times{0, 200, 8200, 8400} << Times{} << Flags{true, false, true, false};
    // The boundary is inclusive: exactly kLongestJoinMs apart is joined, one more millisecond is
    // not.
    QTest::newRow("just the longest joined")
        << Times{0, PositionHistory::kLongestJoinMs} << Times{} << Flags{true, false};
    QTest::newRow("just over the longest joined")
        << Times{0, PositionHistory::kLongestJoinMs + 1} << Times{} << Flags{true, true};
    // The failure at 400 breaks the line even though 200 and 600 are only 400 ms apart.
    QTest::newRow("a failed reading between")
        << Times{0, 200, 600, 800} << Times{400} << Flags{true, false, true, false};
    QTest::newRow("failures in a row") << Times{0, 1000} << Times{200, 400, 600} << Flags{true, true};
    // A failure before any reading affects only the first reading, which is after a gap anyway.
    QTest::newRow("a failure before the first") << Times{100, 300} << Times{0} << Flags{true, false};
}

void PositionHistoryTest::gaps()
{
    QFETCH(Times, readings);
    QFETCH(Times, failures);
    QFETCH(Flags, afterGap);
    // Each failure after the readings taken before it, as they come.
    PositionHistory h;
    qsizetype f = 0;
    for (const qint64 ms : readings) {
        // Only failures strictly before the next reading are fed, in time order. Failures after
        // the last reading are never fed.
        for (; f < failures.size() && failures.at(f) < ms; ++f)
            h.readingFailed(failures.at(f));
        h.add(ms, 5.0, Source::Continuous);
    }
    QCOMPARE(h.readings().size(), afterGap.size());
    for (qsizetype i = 0; i < afterGap.size(); ++i)
        QVERIFY2(h.readings().at(i).afterGap == afterGap.at(i), qPrintable(QString::number(i)));
}

void PositionHistoryTest::wallClockFollowsTheOrigin()
{
    PositionHistory h;
    const qint64 origin = QDateTime(QDate(2026, 12, 17), QTime(22, 0), Qt::UTC).toMSecsSinceEpoch();
    h.setWallClockAtZero(origin);
    QCOMPARE(h.wallClockMs(0), origin);
    QCOMPARE(h.wallClockMs(90000), origin + 90000);
    // Readings fed in from before the clock started lie before its 0.
    QCOMPARE(h.wallClockMs(-3600000), origin - 3600000);
}

void PositionHistoryTest::valueTicks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("most");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("decimals");
    // The range 2.5431 to 3.9373 with step 0.2 gives ticks 2.6 to 3.8, which is 7 values shown
    // with 1 decimal.
    QTest::newRow("an evening's drift") << 2.5431 << 3.9373 << 8 << 0.2 << 2.6 << 7 << 1;
    QTest::newRow("near a setpoint") << 4.9995 << 5.0105 << 6 << 0.002 << 5.0 << 6 << 3;
    // Ticks at -0.01, 0, 0.01, 0.02, 0.03: five values spanning zero.
    QTest::newRow("around zero") << -0.0123 << 0.0311 << 5 << 0.01 << -0.01 << 5 << 2;
    // With step 0.0005, the ticks run from 5.0000 to 5.0030, seven values with 4 decimals.
    QTest::newRow("half steps") << 5.0 << 5.0031 << 8 << 0.0005 << 5.0 << 7 << 4;
    // Over 0 to 12.7, a step of 5 gives 0, 5, 10, whole numbers with no decimals.
    QTest::newRow("the whole travel") << 0.0 << 12.7 << 6 << 5.0 << 0.0 << 3 << 0;
    QTest::newRow("finer than the micrometer") << 5.0 << 5.0003 << 20 << 0.0001 << 5.0 << 4 << 4;
}

void PositionHistoryTest::valueTicks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, most);
    QFETCH(double, step);
    QFETCH(double, first);
    QFETCH(int, count);
    QFETCH(int, decimals);
    const plot::ValueTicks ticks = plot::valueTicks(low, high, most);
    QCOMPARE(ticks.step, step);
    QCOMPARE(ticks.values.size(), count);
    QCOMPARE(ticks.decimals, decimals);
    // The tolerance scales with the step, so floating rounding at any magnitude is allowed.
    QVERIFY(std::fabs(ticks.values.first() - first) < step * 1e-6);
    for (const double v : ticks.values) {
        QVERIFY(v >= low - step * 1e-6 && v <= high + step * 1e-6);
        // A whole number of steps, and so of 1, 2 or 5 times a power of ten.
        QVERIFY2(std::fabs(v / step - std::round(v / step)) < 1e-6, qPrintable(QString::number(v, 'g', 17)));
    }
}

void PositionHistoryTest::clockTicks_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<int>("most");
    QTest::addColumn<int>("utcOffset");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<QTime>("firstLocal");
    QTest::addColumn<int>("count");
    const QDate day(2026, 12, 17);
    const auto utc = [day](int h, int m, int s = 0) { return QDateTime(day, QTime(h, m, s), Qt::UTC); };
    // The span runs from 22:31:07 to 22:41:07, so 2-minute ticks fall at 22:32, :34, :36, :38 and
    // :40.
    QTest::newRow("10 minutes") << utc(22, 31, 7) << qint64(600000) << 6 << 0 << qint64(120000) << QTime(22, 32) << 5;
    // The span ends at 22:33:07, so 15 s ticks run from 22:31:15 to 22:33:00, eight of them.
    QTest::newRow("2 minutes, seconds") << utc(22, 31, 7) << qint64(120000) << 8 << 0 << qint64(15000)
                                        << QTime(22, 31, 15) << 8;
    // Here UTC 00:00 is 05:45 local. The ticks sit on whole local 2-hour marks, 06:00, 08:00 and
    // 10:00, not on UTC hours.
    QTest::newRow("6 hours, 5:45 ahead of UTC")
        << utc(0, 0) << qint64(6 * 3600000) << 4 << 5 * 3600 + 45 * 60 << qint64(2 * 3600000) << QTime(6, 0) << 3;
    // Local time runs 21:07 to 22:07, so quarter-hour ticks fall at 21:15, 21:30, 21:45 and 22:00.
    QTest::newRow("1 hour, 1 h behind UTC")
        << utc(22, 7) << qint64(3600000) << 5 << -3600 << qint64(900000) << QTime(21, 15) << 4;
}

void PositionHistoryTest::clockTicks()
{
    QFETCH(QDateTime, from);
    QFETCH(qint64, spanMs);
    QFETCH(int, most);
    QFETCH(int, utcOffset);
    QFETCH(qint64, stepMs);
    QFETCH(QTime, firstLocal);
    QFETCH(int, count);
    const qint64 start = from.toMSecsSinceEpoch();
    const plot::ClockTicks ticks = plot::clockTicks(start, start + spanMs, most, utcOffset);
    QCOMPARE(ticks.stepMs, stepMs);
    // Seconds are shown exactly when the step is under one minute.
    QCOMPARE(ticks.showSeconds, stepMs < 60000);
    QCOMPARE(ticks.ms.size(), count);
    // A fixed-offset zone has no daylight-saving shifts, so the local time of each tick is
    // unambiguous.
    const QTimeZone local = QTimeZone(utcOffset);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(ticks.ms.first(), local).time(), firstLocal);
    for (qsizetype i = 0; i < ticks.ms.size(); ++i) {
        QVERIFY(ticks.ms.at(i) >= start && ticks.ms.at(i) <= start + spanMs);
        // Shifting by the offset turns UTC milliseconds into local ones. A zero remainder means
        // each tick sits on the local clock's step.
        QCOMPARE((ticks.ms.at(i) + utcOffset * 1000LL) % stepMs, 0);
    }
}

QTEST_GUILESS_MAIN(PositionHistoryTest)
#include "test_positionhistory.moc"
