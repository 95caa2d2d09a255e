// The closed-loop operations against the simulated focuser, loaded as the
// program loads an adapter library and driven in real time: a calibration
// measures the model's own rate and backlash, approaches that arrive, give
// up and find the focuser not moving, Motor Stop during a nudge, and a
// micrometer that sends no reading during a calibration.

#include "support/SimulatorLibrary.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {
struct Run {
    bool forward;
    int speed;
    double lengthMs;
};

bool within(double measured, double truth, double share)
{
    return std::fabs(measured - truth) <= std::fabs(truth) * share;
}
} // namespace

class TestPositioningSimulator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup()
    {
        fixture_.reset();
        binding_.reset();
    }

    void aCalibrationMeasuresTheFocusersOwnRateAndBacklash();
    void missingReadingsDuringACalibration();
    void anApproachThatArrives();
    void anApproachBeyondTheEndStopGivesUp();
    void anApproachFromTheEndStopFindsTheFocuserNotMoving();
    void motorStopEndsANudgeAtOnce();

private:
    // A window on the simulated focuser with these model parameters, the
    // focuser at rest at `position`.
    void openAt(double position, const SimulatorLibrary::Parameters &parameters = {});
    // The simulated focuser's true rate and backlash as the calibration.
    void calibrateFromTheModel();
    void selectSetpoint(float position);
    QList<Run> motorRuns() const;
    WindowFixture &f() { return *fixture_; }

    SimulatorLibrary sim_;
    std::unique_ptr<ZelcorBinding> binding_;
    std::unique_ptr<WindowFixture> fixture_;
};

void TestPositioningSimulator::initTestCase()
{
    QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString()));
}

void TestPositioningSimulator::openAt(double position, const SimulatorLibrary::Parameters &parameters)
{
    sim_.configure(parameters);
    sim_.SetPosition(position);
    binding_ = std::make_unique<ZelcorBinding>(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    fixture_ = std::make_unique<WindowFixture>();
    fixture_->open(*binding_);
    QVERIFY(fixture_->state().ZelcorConnected != 0);
    sim_.ClearMotorLog();
}

void TestPositioningSimulator::calibrateFromTheModel()
{
    FormState &s = f().state();
    s.HiSpeed = float(sim_.TrueRate(255));
    s.HSBacklash = int(std::lround(sim_.TrueBacklash(255)));
    s.LoSpeed = float(sim_.TrueRate(160));
    s.LSBacklash = int(std::lround(sim_.TrueBacklash(160)));
    s.Calibrated = true;
}

void TestPositioningSimulator::selectSetpoint(float position)
{
    f().state().SetpointPos[1] = position;
    f().ui().cboSP->setCurrentIndex(0);
}

QList<Run> TestPositioningSimulator::motorRuns() const
{
    QList<Run> runs;
    for (int i = 0; i < sim_.MotorLogSize(); ++i) {
        double on = 0, off = 0;
        int forward = 0, speed = 0;
        sim_.MotorLogEntry(i, &on, &off, &forward, &speed);
        runs << Run{forward != 0, speed, off - on};
    }
    return runs;
}

void TestPositioningSimulator::aCalibrationMeasuresTheFocusersOwnRateAndBacklash()
{
    openAt(5.0);
    // The gears last taken up forward, as after an approach from below. The
    // measurements that follow a reversal pay the model's reversal slack,
    // which makes the backlash found a few per cent larger than the model's
    // own; a calibration starting after a reverse run would pay it twice.
    f().window().positioning().Nudge(true, 200);
    sim_.ClearMotorLog();

    f().ui().cmdCalibrate->click();

    QCOMPARE(f().messages().size(), 1);
    QVERIFY(f().messages().first().first.startsWith(QStringLiteral("Calibration Complete:")));
    const FormState &s = f().state();
    QVERIFY2(within(s.HiSpeed, sim_.TrueRate(255), 0.05), qPrintable(QString::number(s.HiSpeed)));
    QVERIFY2(within(s.HSBacklash, sim_.TrueBacklash(255), 0.05), qPrintable(QString::number(s.HSBacklash)));
    QVERIFY2(within(s.LoSpeed, sim_.TrueRate(160), 0.05), qPrintable(QString::number(s.LoSpeed)));
    QVERIFY2(within(s.LSBacklash, sim_.TrueBacklash(160), 0.05), qPrintable(QString::number(s.LSBacklash)));
    // Four stages of two pulses, then the slider's speed.
    const QList<Run> runs = motorRuns();
    QCOMPARE(runs.size(), 8);
    const QList<bool> forward = {true, true, false, false, true, true, false, false};
    for (int i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].forward, forward[i]);
        QCOMPARE(runs[i].speed, i < 4 ? 255 : 160);
    }
    QCOMPARE(sim_.Speed(), f().ui().sldSpeed->value());
}

void TestPositioningSimulator::missingReadingsDuringACalibration()
{
    openAt(5.0, {{"ZELCOR_SIM_DROPOUT", "1"}});
    f().ui().sldSpeed->setValue(200);
    const float rateBefore = f().state().HiSpeed;

    f().ui().cmdCalibrate->click();

    // The three samples of the first measurement each report; the rate comes
    // out zero, the calibration ends with no report at full speed.
    QCOMPARE(f().messageTexts(), QStringList(3, QStringLiteral("Error reading micrometer: XXXXXXX")));
    QCOMPARE(motorRuns().size(), 2);
    QCOMPARE(sim_.Speed(), 255);
    QCOMPARE(f().state().HiSpeed, rateBefore);
}

void TestPositioningSimulator::anApproachThatArrives()
{
    // A slow focuser, 50 ms per last digit of the micrometer, so a pulse
    // computed from the true rate and backlash lands on the digit.
    openAt(5.0, {{"ZELCOR_SIM_RATE", "0.000002"}});
    calibrateFromTheModel();
    selectSetpoint(5.002f);

    f().window().positioning().GotoPos();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Done")});
    QCOMPARE(f().state().FocusPos, 5.002f);
    QVERIFY(std::fabs(sim_.Position() - 5.002) < 0.00005);
    QVERIFY(!motorRuns().isEmpty());
    QVERIFY(motorRuns().first().forward);
}

void TestPositioningSimulator::anApproachBeyondTheEndStopGivesUp()
{
    openAt(12.6);
    calibrateFromTheModel();
    f().ui().sldSpeed->setValue(200);
    selectSetpoint(12.75f);

    f().window().positioning().GotoPos();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Gave up after 32 tries")});
    QCOMPARE(f().state().FocusPos, 12.7f);
    // Late passes ran at low speed; the slider's speed is back.
    const QList<Run> runs = motorRuns();
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs.last().speed, 160);
    QCOMPARE(sim_.Speed(), 200);
    QVERIFY(!sim_.MotorOn());
}

void TestPositioningSimulator::anApproachFromTheEndStopFindsTheFocuserNotMoving()
{
    openAt(12.7);
    calibrateFromTheModel();
    f().ui().sldSpeed->setValue(200);
    selectSetpoint(12.8f);

    f().window().positioning().GotoPos();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Focuser is not moving!")});
    QCOMPARE(motorRuns().size(), 4);
    QCOMPARE(sim_.Speed(), 200);
    QVERIFY(!sim_.MotorOn());
}

void TestPositioningSimulator::motorStopEndsANudgeAtOnce()
{
    openAt(5.0);
    bool motorOnBeforeStop = false;
    bool motorOffAfterStop = false;
    QTimer::singleShot(300, [&] {
        motorOnBeforeStop = sim_.MotorOn();
        f().ui().cmdMotorOff->click();
        motorOffAfterStop = !sim_.MotorOn();
    });

    QVERIFY(!f().window().positioning().Nudge(true, 3000));

    QVERIFY(motorOnBeforeStop);
    QVERIFY(motorOffAfterStop);
    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Stopped")});
    const QList<Run> runs = motorRuns();
    QCOMPARE(runs.size(), 1);
    // Cut well short of the 3000 ms asked for.
    QVERIFY(runs.first().lengthMs < 2000);
    QVERIFY(sim_.Position() < 5.0 + sim_.TrueRate(255) * 2000);
}

QTEST_MAIN(TestPositioningSimulator)
#include "test_positioning_sim.moc"
