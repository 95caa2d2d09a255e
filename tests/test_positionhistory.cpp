// The model behind the position plot, without widgets: readings kept in
// order with their sources, motor runs, and memory that stays bounded over
// a whole night of the fastest continuous reading.
#include "window/plot/PositionHistory.h"

#include <QTest>

using plot::PositionHistory;
using plot::Source;

class PositionHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void readingsKeepTheirOrderAndSource();
    void aNightAtTheFastestPollStaysBounded();
    void aFullRingDropsTheOldestFirst();
    void firstReadingFrom_data();
    void firstReadingFrom();
    void motorRunsOpenAndClose();
    void failedReadingsLeaveOneGap();
};

void PositionHistoryTest::readingsKeepTheirOrderAndSource()
{
    PositionHistory h;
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
        h.add(ms, 5.0 + double(ms % 1000) / 1e6, Source::Continuous);
        if (ms % 60000 == 0)
            h.motorStarted(ms, (ms / 60000) % 2 == 0);
        if (ms % 60000 == 400)
            h.motorStopped(ms);
        if (ms == PositionHistory::kKeptMs)
            bytesAfterSixHours = h.bytes();
    }
    QVERIFY(bytesAfterSixHours > 0);
    // No growth in the second half of the night, and a few MB at most.
    QCOMPARE(h.bytes(), bytesAfterSixHours);
    QVERIFY2(h.bytes() < 8u * 1024 * 1024, qPrintable(QString::number(h.bytes())));
    // The last six hours are all there, nothing older.
    const qint64 last = night - 200;
    QCOMPARE(h.readings().at(h.readings().size() - 1).ms, last);
    QVERIFY(h.readings().at(0).ms >= last - PositionHistory::kKeptMs);
    QCOMPARE(h.readings().size(), PositionHistory::kKeptMs / 200 + 1);
    QVERIFY(h.runs().size() <= PositionHistory::kKeptMs / 60000 + 1);
}

void PositionHistoryTest::aFullRingDropsTheOldestFirst()
{
    // Readings faster than any poll (a go-to's samples): the count bounds.
    PositionHistory h;
    const qsizetype total = PositionHistory::kMostReadings + 1234;
    for (qsizetype i = 0; i < total; ++i)
        h.add(qint64(i), double(i), Source::GoTo);
    QCOMPARE(h.readings().size(), PositionHistory::kMostReadings);
    QCOMPARE(h.readings().at(0).position, double(total - PositionHistory::kMostReadings));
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
    QTest::newRow("at a repeated time") << qint64(20) << qsizetype(1);
    QTest::newRow("at the last") << qint64(30) << qsizetype(3);
    QTest::newRow("after all") << qint64(31) << qsizetype(4);
}

void PositionHistoryTest::firstReadingFrom()
{
    QFETCH(qint64, from);
    QFETCH(qsizetype, index);
    PositionHistory h;
    for (qint64 ms : {10, 20, 20, 30})
        h.add(ms, 1.0, Source::Read);
    QCOMPARE(h.firstReadingFrom(from), index);
}

void PositionHistoryTest::motorRunsOpenAndClose()
{
    PositionHistory h;
    h.motorStopped(5); // nothing runs: nothing to close
    QCOMPARE(h.runs().size(), 0);
    h.motorStarted(10, true);
    QCOMPARE(h.runs().at(0).endMs, qint64(-1));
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

void PositionHistoryTest::failedReadingsLeaveOneGap()
{
    PositionHistory h;
    h.add(0, 5.0, Source::Continuous);
    h.addGap(200);
    h.addGap(400); // the same gap
    h.add(600, 5.1, Source::Continuous);
    h.addGap(800);
    QCOMPARE(h.readings().size(), 4);
    const bool read[] = {true, false, true, false};
    const qint64 ms[] = {0, 200, 600, 800};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(h.readings().at(i).read, read[i]);
        QCOMPARE(h.readings().at(i).ms, ms[i]);
    }
}

QTEST_GUILESS_MAIN(PositionHistoryTest)
#include "test_positionhistory.moc"
