// Timed pulses: the pulse buttons have the core's timing thread end whatever
// run is going on at the pulse's length, and tmrPulse shows the pulse under
// way; Motor Stop and the pulse-time slider leave the pulse's end as it is; a
// second click during a pulse cannot stretch it; a blocked window thread does
// not delay the end; and, against the simulated focuser, a pulse of N ms runs
// the motor N ms at the adapter.
#include "adapter/ZelcorBinding.h"
#include "simulator/ZelcorSim.h"
#include "support/WindowFixture.h"
#include "window/form/Controls.h"

#include <QElapsedTimer>
#include <QLibrary>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <thread>

namespace {
const QStringList kReverseRun = {"Zelcor_FocuserReverse", "Zelcor_LEDGreen"};
const QStringList kForwardRun = {"Zelcor_FocuserForward", "Zelcor_LEDGreen"};
const QStringList kStop = {"Zelcor_FocuserOff", "Zelcor_LEDRed"};

// The simulator's own exports that show the motor's runs.
struct MotorLog {
    decltype(&ZelcorSim_MotorLogSize) size = nullptr;
    decltype(&ZelcorSim_MotorLogEntry) entry = nullptr;
    decltype(&ZelcorSim_ClearMotorLog) clear = nullptr;
    decltype(&ZelcorSim_MotorOn) motorOn = nullptr;

    bool resolve(QLibrary &library)
    {
        size = reinterpret_cast<decltype(size)>(library.resolve("ZelcorSim_MotorLogSize"));
        entry = reinterpret_cast<decltype(entry)>(library.resolve("ZelcorSim_MotorLogEntry"));
        clear = reinterpret_cast<decltype(clear)>(library.resolve("ZelcorSim_ClearMotorLog"));
        motorOn = reinterpret_cast<decltype(motorOn)>(library.resolve("ZelcorSim_MotorOn"));
        return size && entry && clear && motorOn;
    }

    // Length of the only run since the last clear, ms; negative when there
    // is not exactly one finished run.
    double onlyRunMs() const
    {
        double onMs = 0, offMs = 0;
        int forward = 0, speed = 0;
        if (size() != 1 || !entry(0, &onMs, &offMs, &forward, &speed) || offMs < 0)
            return -1;
        return offMs - onMs;
    }
};

// A window against the simulated focuser, opened as the program opens it.
class SimulatedWindow {
public:
    SimulatedWindow() : library_(qEnvironmentVariable("NELVARIS_SIMULATOR")), binding_(library_.fileName()) {}

    bool open()
    {
        if (!library_.load() || !log_.resolve(library_))
            return false;
        f_.open(binding_);
        return f_.state().ZelcorConnected != 0;
    }

    WindowFixture &fixture() { return f_; }
    Controls &ui() { return f_.ui(); }
    MotorLog &log() { return log_; }

private:
    QLibrary library_;
    ZelcorBinding binding_;
    MotorLog log_;
    WindowFixture f_; // the window goes before the binding it uses
};
} // namespace

class MotorPulseTest : public QObject {
    Q_OBJECT
private slots:
    void pulseRunsUntilTheTick_data();
    void pulseRunsUntilTheTick();
    void tickStopsAFullRunStartedDuringThePulse();
    void motorStopLeavesThePulseToTick();
    void pulseTimeMovedDuringAPulseStillEndsIt();
    void aPulseEndsOnTimeWhileTheWindowIsBlocked();
    void secondClickDoesNotStretchThePulse();
    void pulseLengthMeasuredAtTheAdapter_data();
    void pulseLengthMeasuredAtTheAdapter();
};

void MotorPulseTest::pulseRunsUntilTheTick_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("run");
    QTest::addRow("Fwd Pulse") << "cmdMotorReversePulse" << kReverseRun;
    QTest::addRow("Rev Pulse") << "cmdMotorForwardPulse" << kForwardRun;
}

void MotorPulseTest::pulseRunsUntilTheTick()
{
    QFETCH(QString, button);
    QFETCH(QStringList, run);

    WindowFixture f;
    f.open();
    Controls &ui = f.ui();
    ui.sldTime->setValue(30);
    f.fake().clearCalls();
    // The pulse buttons neither set nor read PulseActive; the tick clears it.
    f.state().PulseActive = true;

    ui.tabNelvar->findChild<QPushButton *>(button)->click();
    // On a busy machine the core's timing thread may have ended the pulse
    // already; the end itself is checked below.
    QCOMPARE(f.fake().commands().mid(0, run.size()), run);
    QVERIFY(ui.tmrPulse->isEnabled());
    QCOMPARE(ui.tmrPulse->interval(), 30);
    QVERIFY(f.state().PulseActive);

    QTRY_VERIFY(!ui.tmrPulse->isEnabled());
    QCOMPARE(f.fake().commands(), run + kStop);
    QVERIFY(!f.state().PulseActive);
    QVERIFY(f.messages().isEmpty());
}

void MotorPulseTest::tickStopsAFullRunStartedDuringThePulse()
{
    WindowFixture f;
    f.open();
    Controls &ui = f.ui();
    ui.sldTime->setValue(50);
    f.fake().clearCalls();

    ui.cmdMotorReversePulse->click();
    ui.cmdMotorForward->click(); // "Rev Full" before the tick

    QTRY_VERIFY(!ui.tmrPulse->isEnabled());
    QCOMPARE(f.fake().commands(), kReverseRun + kForwardRun + kStop);
}

void MotorPulseTest::motorStopLeavesThePulseToTick()
{
    WindowFixture f;
    f.open();
    Controls &ui = f.ui();
    ui.sldTime->setValue(50);
    f.fake().clearCalls();

    ui.cmdMotorForwardPulse->click();
    ui.cmdMotorOff->click();
    QVERIFY(ui.tmrPulse->isEnabled());

    QTRY_VERIFY(!ui.tmrPulse->isEnabled());
    QCOMPARE(f.fake().commands(), kForwardRun + kStop + kStop);
}

void MotorPulseTest::pulseTimeMovedDuringAPulseStillEndsIt()
{
    WindowFixture f;
    f.open();
    Controls &ui = f.ui();
    ui.sldTime->setValue(40);
    f.fake().clearCalls();

    ui.cmdMotorReversePulse->click();
    ui.sldTime->setValue(45);
    QVERIFY(!ui.tmrPulse->isEnabled());
    QCOMPARE(ui.tmrPulse->interval(), 45);

    // The slider stopped the timer, not the pulse: it ends at its length.
    QTRY_COMPARE(f.fake().commands(), kReverseRun + kStop);
    QTest::qWait(100);
    QCOMPARE(f.fake().commands(), kReverseRun + kStop);
}

// The pulse's end is the core's timing thread's, so a window thread that
// is held up (a slow handler, a busy machine) cannot stretch it.
void MotorPulseTest::aPulseEndsOnTimeWhileTheWindowIsBlocked()
{
    SimulatedWindow sim;
    QVERIFY(sim.open());
    Controls &ui = sim.ui();
    constexpr int kPulseMs = 50;
    ui.sldTime->setValue(kPulseMs);
    sim.log().clear();

    ui.cmdMotorForwardPulse->click();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a handler that takes 200 ms

    // The motor went off while this thread slept; the window learns of it later.
    QVERIFY(!sim.log().motorOn());
    const double runMs = sim.log().onlyRunMs();
    QVERIFY2(runMs >= kPulseMs - 0.5 && runMs <= kPulseMs + 10, qPrintable(QString::number(runMs)));
    QVERIFY(ui.tmrPulse->isEnabled());
    QTRY_VERIFY(!ui.tmrPulse->isEnabled());
    QVERIFY(sim.fixture().state().ZelcorConnected != 0);
}

void MotorPulseTest::secondClickDoesNotStretchThePulse()
{
    SimulatedWindow sim;
    QVERIFY(sim.open());
    Controls &ui = sim.ui();
    constexpr int kPulseMs = 400;
    ui.sldTime->setValue(kPulseMs);
    sim.log().clear();

    QElapsedTimer sinceFirst;
    ui.cmdMotorReversePulse->click();
    sinceFirst.start();
    QTest::qWait(kPulseMs / 2);
    const double gapMs = sinceFirst.nsecsElapsed() / 1e6;
    ui.cmdMotorReversePulse->click(); // the timer keeps its count
    QVERIFY(ui.tmrPulse->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!sim.log().motorOn(), 10000);
    const double runMs = sim.log().onlyRunMs();
    QVERIFY2(runMs >= kPulseMs - 0.5, qPrintable(QString::number(runMs)));
    // A restarted count would have run at least a whole pulse after the second click.
    QVERIFY2(runMs < gapMs + kPulseMs, qPrintable(QStringLiteral("%1 after a gap of %2").arg(runMs).arg(gapMs)));
    // The window learns of the end from the timing thread, a moment later.
    QTRY_VERIFY(!ui.tmrPulse->isEnabled());
}

void MotorPulseTest::pulseLengthMeasuredAtTheAdapter_data()
{
    QTest::addColumn<int>("pulseMs");
    for (int ms : {1, 2, 5, 17, 100, 333, 1000})
        QTest::addRow("%d ms", ms) << ms;
}

void MotorPulseTest::pulseLengthMeasuredAtTheAdapter()
{
    QFETCH(int, pulseMs);

    SimulatedWindow sim;
    QVERIFY(sim.open());
    Controls &ui = sim.ui();
    ui.sldTime->setValue(pulseMs);
    QCOMPARE(ui.tmrPulse->interval(), pulseMs);
    sim.log().clear();

    ui.cmdMotorForwardPulse->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sim.log().motorOn(), pulseMs + 10000);

    // From the motor command to the off command, as the adapter saw them.
    // The bounds are loose for a busy machine; the benchmark gives the figures.
    const double runMs = sim.log().onlyRunMs();
    QVERIFY2(runMs >= pulseMs - 0.5 && runMs <= pulseMs + 50, qPrintable(QString::number(runMs)));
}

QTEST_MAIN(MotorPulseTest)
#include "test_motor_pulse.moc"
