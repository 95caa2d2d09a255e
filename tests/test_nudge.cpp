// Nudge, the timed pulse that waits for its end while the window keeps
// handling events: normal end, refused lengths, Motor Stop, a lost
// connection, a moved pulse slider, a close of the window, and what the wait
// costs in processor time.

#include "support/PulseRecorder.h"
#include "support/WindowFixture.h"

#include <QPushButton>
#include <QSlider>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <limits>

namespace {
const QString kForward = QStringLiteral("Zelcor_FocuserForward");
const QString kReverse = QStringLiteral("Zelcor_FocuserReverse");
const QString kGreen = QStringLiteral("Zelcor_LEDGreen");
const QString kOff = QStringLiteral("Zelcor_FocuserOff");
const QString kRed = QStringLiteral("Zelcor_LEDRed");

// Processor time (user and system) this process has used, in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

class TestNudge : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->ui().sldTime->setValue(250);
        fixture_->fake().clearCalls();
        fixture_->clearMessages();
    }
    void cleanup() { fixture_.reset(); }

    void aPulseThatEndsNormally_data();
    void aPulseThatEndsNormally();
    void refusedLengthsTouchNothing_data();
    void refusedLengthsTouchNothing();
    void theLongestPulseRunsUntilMotorStop();
    void everyNudgeRunsItsWholeLength_data();
    void everyNudgeRunsItsWholeLength();
    void notConnected();
    void aConnectionLostDuringThePulseSendsNoSecondOff();
    void movingThePulseSliderDuringANudgeLeavesItsLength();
    void theWindowKeepsHandlingEventsDuringTheWait();
    void closingTheWindowDuringANudgeShutsDownAtOnce();
    void theWaitUsesLittleProcessorTime();

private:
    WindowFixture &f() { return *fixture_; }
    bool nudge(bool forward, int ms) { return f().window().positioning().Nudge(forward, ms); }
    // Runs `action` once the nudge about to start is under way.
    void during(int afterMs, std::function<void()> action) { QTimer::singleShot(afterMs, std::move(action)); }

    std::unique_ptr<WindowFixture> fixture_;
};

void TestNudge::aPulseThatEndsNormally_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("motorCommand");
    QTest::newRow("forward") << true << kForward;
    QTest::newRow("reverse") << false << kReverse;
}

void TestNudge::aPulseThatEndsNormally()
{
    QFETCH(bool, forward);
    QFETCH(QString, motorCommand);
    f().state().StopRequested = true; // left over from an earlier stop

    QVERIFY(nudge(forward, 40));

    QVERIFY(f().messages().isEmpty());
    // The tick switches off, then the nudge once more.
    QCOMPARE(f().fake().commands(), (QStringList{motorCommand, kGreen, kOff, kRed, kOff, kRed}));
    QVERIFY(!f().state().PulseActive);
    QVERIFY(!f().state().StopRequested);
    QCOMPARE(f().ui().tmrPulse->interval(), 250);
    QVERIFY(!f().ui().tmrPulse->isEnabled());
}

void TestNudge::refusedLengthsTouchNothing_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("one above the longest") << 32001;
    QTest::newRow("largest") << std::numeric_limits<int>::max();
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("most negative") << std::numeric_limits<int>::min();
}

void TestNudge::refusedLengthsTouchNothing()
{
    QFETCH(int, ms);
    f().state().StopRequested = true;
    f().state().PulseActive = true;

    QVERIFY(!nudge(true, ms));

    QVERIFY(f().fake().calls().isEmpty());
    QVERIFY(f().messages().isEmpty());
    QVERIFY(f().state().StopRequested);
    QVERIFY(f().state().PulseActive);
    QCOMPARE(f().ui().tmrPulse->interval(), 250);
    QVERIFY(!f().ui().tmrPulse->isEnabled());
}

void TestNudge::theLongestPulseRunsUntilMotorStop()
{
    PulseRecorder recorder(f().window(), PulseRecorder::KeepRunning);
    bool armedDuringTheWait = false;
    during(50, [&] {
        armedDuringTheWait = f().ui().tmrPulse->isEnabled() && f().state().PulseActive;
        f().ui().cmdMotorOff->click();
    });

    QVERIFY(!nudge(true, 32000));

    QCOMPARE(recorder.pulses(), QStringList{QStringLiteral("forward 32000")});
    QVERIFY(armedDuringTheWait);
    QCOMPARE(f().messages(), (QList<WindowFixture::Message>{{QStringLiteral("Stopped"), QStringLiteral("Nelvaris")}}));
    // Motor Stop switches off, then the nudge once more.
    QCOMPARE(f().fake().commands(), (QStringList{kForward, kGreen, kOff, kRed, kOff, kRed}));
    // The slider's interval is back; the timer still runs and its tick ends
    // the pulse state later.
    QCOMPARE(f().ui().tmrPulse->interval(), 250);
    QVERIFY(f().ui().tmrPulse->isEnabled());
    QVERIFY(f().state().PulseActive);
    QTRY_VERIFY(!f().state().PulseActive);
}

void TestNudge::everyNudgeRunsItsWholeLength_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("the tick of a stopped nudge still to come") << "stopped nudge";
    QTest::newRow("a manual pulse of the same length under way") << "manual pulse";
}

// The timer may still be counting down when a nudge starts; the nudge must
// not inherit what is left of that count.
void TestNudge::everyNudgeRunsItsWholeLength()
{
    QFETCH(QString, before);
    constexpr int kLength = 250; // the pulse slider's value
    constexpr int kHeadStart = 120;
    if (before == "stopped nudge") {
        during(30, [&] { f().ui().cmdMotorOff->click(); });
        QVERIFY(!nudge(true, 1000));
    } else {
        f().ui().cmdMotorReversePulse->click();
    }
    QVERIFY(f().ui().tmrPulse->isEnabled());
    QTest::qWait(kHeadStart);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(nudge(true, kLength));

    // A late event loop may make it longer, never shorter.
    QVERIFY2(clock.elapsed() >= kLength - 2, qPrintable(QString::number(clock.elapsed())));
}

void TestNudge::notConnected()
{
    f().state().ZelcorConnected = 0;

    QVERIFY(!nudge(false, 40));

    QCOMPARE(f().messages(),
             (QList<WindowFixture::Message>{{QStringLiteral("Not Connected to Zelcor"), QStringLiteral("Nelvaris")}}));
    QVERIFY(f().fake().calls().isEmpty());
    QVERIFY(!f().ui().tmrPulse->isEnabled());
}

void TestNudge::aConnectionLostDuringThePulseSendsNoSecondOff()
{
    // The tick's LED command fails, so the adapter counts as lost.
    f().fake().queueResults(kRed, {0});

    QVERIFY(nudge(true, 40));

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Not Connected to Zelcor")});
    QCOMPARE(f().fake().commands(), (QStringList{kForward, kGreen, kOff, kRed}));
    QCOMPARE(f().state().ZelcorConnected, 0);
    QCOMPARE(f().ui().tmrPulse->interval(), 250);
}

void TestNudge::movingThePulseSliderDuringANudgeLeavesItsLength()
{
    during(20, [&] { f().ui().sldTime->setValue(100); });
    QElapsedTimer clock;
    clock.start();

    QVERIFY(nudge(false, 60));

    // The timing thread ended the 60 ms pulse; the slider only stopped the
    // timer and gave it the new length.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f().fake().commands(), (QStringList{kReverse, kGreen, kOff, kRed, kOff, kRed}));
    QVERIFY(f().messages().isEmpty());
    QCOMPARE(f().ui().tmrPulse->interval(), 100);
    QVERIFY(!f().ui().tmrPulse->isEnabled());
}

void TestNudge::theWindowKeepsHandlingEventsDuringTheWait()
{
    f().state().PollTime = 20;
    f().fake().setReading("3.2100");
    f().ui().cmdContinuous->click();

    QVERIFY(nudge(true, 300));

    // Continuous reading ticked on while the pulse ran.
    QVERIFY(f().fake().calls().count(QStringLiteral("Zelcor_MicPosition")) >= 2);
    QCOMPARE(f().state().FocusPos, 3.21f);
    QVERIFY(f().state().Continuous);
}

void TestNudge::closingTheWindowDuringANudgeShutsDownAtOnce()
{
    QStringList callsOfTheClose;
    bool endedByTheClose = false;
    during(50, [&] {
        const qsizetype before = f().fake().calls().size();
        f().close();
        endedByTheClose = f().processEnded();
        callsOfTheClose = f().fake().calls().mid(before);
    });

    nudge(true, 400);

    // The shut-down ran inside the wait: motor off, LED red, adapter closed,
    // settings stored, and then the process end (captured here; the program
    // itself never returns from it).
    QCOMPARE(callsOfTheClose, (QStringList{kOff, kRed, QStringLiteral("Zelcor_Close")}));
    QVERIFY(endedByTheClose);
    QVERIFY(f().storedKeys().contains(QStringLiteral("PollTime")));
    QVERIFY(f().storedKeys().contains(QStringLiteral("HiSpeed")));
}

void TestNudge::theWaitUsesLittleProcessorTime()
{
    const double before = processCpuSeconds();

    QVERIFY(nudge(true, 2000));

    // A loop that polled for events would take a whole core for 2 s.
    const double used = processCpuSeconds() - before;
    QVERIFY2(used < 0.2, qPrintable(QStringLiteral("%1 s of processor time").arg(used)));
}

QTEST_MAIN(TestNudge)
#include "test_nudge.moc"
