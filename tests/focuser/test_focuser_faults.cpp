// The focuser core against a worn adapter: an off command it refuses, which
// keeps the adapter open; a micrometer call that blocks while the motor
// runs, which holds no off; and the readings the core takes for its callers,
// never while a pulse runs.

#include "focuser/Focuser.h"
#include "focuser/internal/Watchdog.h"
#include "support/SimCallLog.h"
#include "support/SimulatorLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace focuser;

namespace {
constexpr int kTimeoutMs = 10000;

} // namespace

class TestFocuserFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { focuser_.reset(); }

    void aRefusedOffIsSentAgainUntilItAnswers_data();
    void aRefusedOffIsSentAgainUntilItAnswers();
    void anOffNeverAcceptedIsReportedAndBlocksNewRuns();
    void aReadingInFlightHoldsNoOff_data();
    void aReadingInFlightHoldsNoOff();
    void aCloseWithTheOffRefusedKeepsTheAdapter();
    void readingsAreTakenForTheCaller();
    void aReadingAskedForDuringAPulseWaitsForItsEnd();

private:
    void open(const SimulatorLibrary::Parameters &parameters = {});
    QList<SimCall> loggedCalls() const { return readSimCallLog(logPath_); }

    SimulatorLibrary sim_;
    QTemporaryDir scratch_;
    QString logPath_;
    std::unique_ptr<Focuser> focuser_;
};

void TestFocuserFaults::initTestCase()
{
    QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString()));
    QVERIFY(scratch_.isValid());
    logPath_ = scratch_.filePath(QStringLiteral("calls.log"));
}

void TestFocuserFaults::open(const SimulatorLibrary::Parameters &parameters)
{
    focuser_.reset();
    QFile::remove(logPath_);
    SimulatorLibrary::Parameters all = parameters;
    all.append({"ZELCOR_SIM_LOG", logPath_.toLocal8Bit()});
    sim_.configure(all);
    sim_.SetPosition(5.0);
    focuser_ = std::make_unique<Focuser>();
    QVERIFY2(focuser_->open(sim_.path().toStdString()), focuser_->lastError().c_str());
}

void TestFocuserFaults::aRefusedOffIsSentAgainUntilItAnswers_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addRow("at the end of a timed move") << false;
    QTest::addRow("by stop()") << true;
}

// The adapter accepts the off at opening, then refuses the next ten: the
// run's own tries and the first of the watchdog's, for longer than the
// operation takes to end.
void TestFocuserFaults::aRefusedOffIsSentAgainUntilItAnswers()
{
    QFETCH(bool, stopped);
    open({{"ZELCOR_SIM_OFF_FAIL_AFTER", "1"}, {"ZELCOR_SIM_OFF_FAILURES", "10"}});
    QVERIFY(focuser_->startTimedMove(Direction::Forward, 255, stopped ? 5000 : 150));
    QVERIFY(QTest::qWaitFor([&] { return sim_.MotorOn() != 0; }, kTimeoutMs));
    if (stopped) {
        QTest::qWait(50);
        focuser_->stop();
    }
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    const Result r = focuser_->status().last;
    QCOMPARE(r.outcome, Outcome::Failed);
    QCOMPARE(QString::fromStdString(r.message), QStringLiteral("the motor could not be switched off"));

    QVERIFY2(QTest::qWaitFor([&] { return sim_.MotorOn() == 0; }, 2000), "the off was not sent again");
    QVERIFY(!focuser_->status().motorOffRefused);
    const int offs = countCalls(loggedCalls(), QStringLiteral("Zelcor_FocuserOff"));
    QVERIFY2(offs >= 12, qPrintable(QString::number(offs)));

    // Once the adapter answers again, the focuser works as before.
    QVERIFY(focuser_->startTimedMove(Direction::Reverse, 255, 100));
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    QCOMPARE(focuser_->status().last.outcome, Outcome::Done);
}

void TestFocuserFaults::anOffNeverAcceptedIsReportedAndBlocksNewRuns()
{
    open({{"ZELCOR_SIM_OFF_FAIL_AFTER", "1"}});
    QVERIFY(focuser_->startTimedMove(Direction::Forward, 255, 100));
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    QCOMPARE(focuser_->status().last.outcome, Outcome::Failed);
    QTest::qWait(int(3 * Watchdog::kRetryMs));
    const Status status = focuser_->status();
    QVERIFY(status.motorOffRefused);
    QVERIFY(status.motorOn);

    // No new run while the motor cannot be switched off.
    const int runsBefore = sim_.MotorLogSize();
    QVERIFY(focuser_->startTimedMove(Direction::Reverse, 255, 100));
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    QCOMPARE(focuser_->status().last.outcome, Outcome::Failed);
    QCOMPARE(sim_.MotorLogSize(), runsBefore);
}

void TestFocuserFaults::aReadingInFlightHoldsNoOff_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addRow("stop()") << true;
    QTest::addRow("the pulse's end") << false;
}

// A reading that another thread started while the motor runs takes 400 ms
// and is still in flight when the motor must go off: by stop(), or at the
// end of a 200 ms pulse. The off goes out all the same.
void TestFocuserFaults::aReadingInFlightHoldsNoOff()
{
    QFETCH(bool, stopped);
    open({{"ZELCOR_SIM_MIC_BLOCK_MS", "400"}});
    QVERIFY(focuser_->startTimedMove(Direction::Forward, 255, stopped ? 5000 : 200));
    QVERIFY(QTest::qWaitFor([&] { return sim_.MotorOn() != 0; }, kTimeoutMs));
    std::thread reader([this] { focuser_->readRawText(); });
    QVERIFY(QTest::qWaitFor([&] { return countCalls(loggedCalls(), QStringLiteral("Zelcor_MicPosition")) > 0; },
                            kTimeoutMs));
    const double stopAt = sim_.Now();
    if (stopped)
        focuser_->stop();
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    reader.join();
    const QList<MotorRun> runs = motorRuns(loggedCalls());
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs[0].offMs);
    const Result r = focuser_->status().last;
    if (stopped) {
        QCOMPARE(r.outcome, Outcome::Cancelled);
        QVERIFY2(*runs[0].offMs - stopAt <= 20, qPrintable(QString::number(*runs[0].offMs - stopAt)));
    } else {
        QCOMPARE(r.outcome, Outcome::Done);
        QVERIFY2(*runs[0].offMs - runs[0].onMs <= 200 + Focuser::kLatePulseMs,
                 qPrintable(QString::number(*runs[0].offMs - runs[0].onMs)));
    }
}

// The adapter accepts the off command of opening, then refuses every one:
// closing would leave the motor running with nobody to stop it.
void TestFocuserFaults::aCloseWithTheOffRefusedKeepsTheAdapter()
{
    open({{"ZELCOR_SIM_OFF_FAIL_AFTER", "1"}});
    QVERIFY(focuser_->startTimedMove(Direction::Forward, 255, 100));
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    QVERIFY(focuser_->status().motorOffRefused);
    QVERIFY(!focuser_->close());
    QVERIFY(focuser_->isOpen());
    const int offs = countCalls(loggedCalls(), QStringLiteral("Zelcor_FocuserOff"));
    QTest::qWait(int(10 * Watchdog::kRetryMs));
    const QList<SimCall> calls = loggedCalls();
    QCOMPARE(countCalls(calls, QStringLiteral("Zelcor_Close")), 0);
    QVERIFY2(countCalls(calls, QStringLiteral("Zelcor_FocuserOff")) >= offs + 5, "the off is no longer sent");
    QVERIFY(sim_.MotorOn() != 0);
    // Nor does a new opening give the adapter up.
    QVERIFY(!focuser_->open(sim_.path().toStdString()));
    QCOMPARE(countCalls(loggedCalls(), QStringLiteral("Zelcor_Close")), 0);
}

void TestFocuserFaults::readingsAreTakenForTheCaller()
{
    open({{"ZELCOR_SIM_START", "5.0"}});
    std::atomic<int> reported{0};
    Callbacks callbacks;
    callbacks.reading = [&reported] { ++reported; };
    focuser_->setCallbacks(callbacks);
    const std::uint64_t before = focuser_->status().readingCount;
    QVERIFY(focuser_->requestReading());
    QVERIFY(QTest::qWaitFor([&] { return focuser_->status().readingCount > before; }, kTimeoutMs));
    const Status status = focuser_->status();
    QCOMPARE(QString::fromStdString(status.rawText.value_or("")), QStringLiteral("5.0000"));
    QVERIFY(status.position);
    QCOMPARE(*status.position, 5.0);
    QCOMPARE(reported.load(), 1);

    focuser_->close();
    QVERIFY(!focuser_->requestReading());
}

void TestFocuserFaults::aReadingAskedForDuringAPulseWaitsForItsEnd()
{
    open();
    QVERIFY(focuser_->startTimedMove(Direction::Forward, 255, 200));
    QVERIFY(QTest::qWaitFor([&] { return sim_.MotorOn() != 0; }, kTimeoutMs));
    const std::uint64_t before = focuser_->status().readingCount;
    QVERIFY(focuser_->requestReading());
    QVERIFY(focuser_->requestReading());
    QVERIFY(focuser_->waitIdle(kTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return focuser_->status().readingCount > before; }, kTimeoutMs));
    QTest::qWait(50);
    QCOMPARE(focuser_->status().readingCount, before + 1);
    // No micrometer call between the motor's on and off commands.
    bool running = false;
    for (const SimCall &call : loggedCalls()) {
        if (call.name == QLatin1String("Zelcor_FocuserForward"))
            running = true;
        else if (call.name == QLatin1String("Zelcor_FocuserOff"))
            running = false;
        else if (call.name == QLatin1String("Zelcor_MicPosition"))
            QVERIFY2(!running, "a reading while the motor ran");
    }
}

QTEST_GUILESS_MAIN(TestFocuserFaults)
#include "test_focuser_faults.moc"
