// What a server's focuser core does, as the shared history keeps it: here
// the motor's runs, each with its direction, speed, length and program.
#include "history/HistoryQueries.h"
#include "servers/FocuserRecorder.h"
#include "support/SimulatorLibrary.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The length asked of the timed move, and so the least time the recorded run may span.
constexpr int kRunMs = 80;
} // namespace

class TestServersRecorder : public QObject {
    Q_OBJECT
private slots:
    void eachTimedMoveIsOneRun_data();
    void eachTimedMoveIsOneRun();
};

// One forward row at focuser::kFullSpeed and one reverse row at 90, so both the direction and the
// speed must reach the record.
void TestServersRecorder::eachTimedMoveIsOneRun_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("speed");
    QTest::addRow("forward at full speed") << true << focuser::kFullSpeed;
    QTest::addRow("reverse, slow") << false << 90;
}

void TestServersRecorder::eachTimedMoveIsOneRun()
{
    QFETCH(bool, forward);
    QFETCH(int, speed);
    const focuser::Direction direction = forward ? focuser::Direction::Forward : focuser::Direction::Reverse;

    SimulatorLibrary simulator;
    QVERIFY2(simulator.isLoaded(), qPrintable(simulator.errorString()));
    simulator.configure();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    history::Store::Options options;
    options.path = dir.filePath(QStringLiteral("history.sqlite"));
    // The history goes to a database in a temporary folder, so the query below reads only this
    // test's runs.
    servers::FocuserRecorder recorder(history::Program::Alpaca, {}, options);
    focuser::Focuser core;
    const std::string library = simulator.path().toStdString();
    QVERIFY2(core.open(library), core.lastError().c_str());
    // Callbacks are set after open and before the move starts, so the move reaches the core
    // through recorder.wrap.
    core.setCallbacks(recorder.wrap(core, library, {}));
    // Taken before the move; the query below spans from here to one millisecond past the moment it
    // is made.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(core.startTimedMove(direction, speed, kRunMs));
    QVERIFY(core.waitIdle(5000));
    QVERIFY(core.close());
    // The core is closed and the recorder finished before the database is queried.
    recorder.finish();

    const std::vector<history::RunRecord> runs =
        history::runs(options.path, before, QDateTime::currentMSecsSinceEpoch() + 1);
    QCOMPARE(runs.size(), std::size_t(1));
    const history::RunRecord &run = runs.front();
    QCOMPARE(run.forward, forward);
    QCOMPARE(run.speed, speed);
    QCOMPARE(run.program, history::Program::Alpaca);
    // The run lasts as long as the motor ran, to the clock's millisecond.
    QVERIFY2(run.endMs - run.startMs >= kRunMs - 1, qPrintable(QString::number(run.endMs - run.startMs)));
}

QTEST_GUILESS_MAIN(TestServersRecorder)
#include "test_servers_recorder.moc"
