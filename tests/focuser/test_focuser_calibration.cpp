// The calibration against the simulated focuser: it finds the model's own
// rates, dead times, slack and coast, for either direction, and fails
// cleanly on a focuser that does not move or has no room to, leaving it
// where it was.

#include "focuser/Focuser.h"
#include "support/SimulatorLibrary.h"

#include <QTest>

#include <cmath>

using namespace focuser;

class TestFocuserCalibration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString())); }

    void measuresTheFocusersOwnMotion_data();
    void measuresTheFocusersOwnMotion();
    void aFocuserThatDoesNotMoveFailsTheCalibration();
    void aFailedCalibrationLeavesTheFocuserWhereItStarted();

private:
    Result calibrate(const SimulatorLibrary::Parameters &parameters, Focuser &focuser, double start = 5.0);

    SimulatorLibrary sim_;
};

Result TestFocuserCalibration::calibrate(const SimulatorLibrary::Parameters &parameters, Focuser &focuser, double start)
{
    sim_.configure(parameters);
    sim_.SetPosition(start);
    if (!focuser.open(sim_.path().toStdString()) || !focuser.startCalibration() || !focuser.waitIdle(30000))
        return {};
    return focuser.status().last;
}

void TestFocuserCalibration::measuresTheFocusersOwnMotion_data()
{
    QTest::addColumn<SimulatorLibrary::Parameters>("parameters");
    QTest::newRow("default") << SimulatorLibrary::Parameters{};
    QTest::newRow("reverse 15 % slower, 40 ms slack")
        << SimulatorLibrary::Parameters{{"ZELCOR_SIM_REVERSE_FACTOR", "0.85"}, {"ZELCOR_SIM_SLACK_MS", "40"}};
}

void TestFocuserCalibration::measuresTheFocusersOwnMotion()
{
    QFETCH(SimulatorLibrary::Parameters, parameters);
    Focuser focuser;
    const Result r = calibrate(parameters, focuser);
    QCOMPARE(r.outcome, Outcome::Done);
    const MotionModel model = focuser.motionModel();
    const PositionerSettings settings = focuser.positionerSettings();
    QCOMPARE(int(model.speeds.size()), 2);
    for (int speed : {settings.fastSpeed, settings.fineSpeed}) {
        for (Direction d : {Direction::Forward, Direction::Reverse}) {
            const Motion *m = model.find(speed, d);
            QVERIFY(m);
            const QString where =
                QStringLiteral("speed %1 %2").arg(speed).arg(d == Direction::Forward ? "forward" : "reverse");
            const double rate = sim_.TrueRateIn(speed, d == Direction::Forward);
            QVERIFY2(std::fabs(m->ratePerMs - rate) <= 0.01 * rate, qPrintable(where + " rate"));
            const double dead = sim_.TrueDeadTime(speed);
            QVERIFY2(std::fabs(m->deadMs - dead) <= 0.01 * dead,
                     qPrintable(where + QStringLiteral(" dead %1").arg(m->deadMs)));
            QVERIFY2(std::fabs(m->slackMs - sim_.TrueSlack(speed)) <= 2.0,
                     qPrintable(where + QStringLiteral(" slack %1").arg(m->slackMs)));
            QVERIFY2(std::fabs(m->coastMs - sim_.TrueCoastMs()) <= 1.0,
                     qPrintable(where + QStringLiteral(" coast %1").arg(m->coastMs)));
        }
    }
    // Back and forth: the focuser ends near where it started.
    QVERIFY(std::fabs(sim_.Position() - 5.0) < 0.05);
}

void TestFocuserCalibration::aFocuserThatDoesNotMoveFailsTheCalibration()
{
    Focuser focuser;
    const Result r = calibrate({{"ZELCOR_SIM_RATE", "0"}}, focuser);
    QCOMPARE(r.outcome, Outcome::Failed);
    QVERIFY(!r.message.empty());
    QVERIFY(!focuser.status().calibrated);
    QCOMPARE(sim_.MotorOn(), 0);
}

// End stops 0.05 apart: the runs find a stop either way and the calibration
// fails, but it brings the focuser back from the stop it ended on.
void TestFocuserCalibration::aFailedCalibrationLeavesTheFocuserWhereItStarted()
{
    Focuser focuser;
    const Result r = calibrate({{"ZELCOR_SIM_MIN_POS", "7.95"}, {"ZELCOR_SIM_MAX_POS", "8.0"}}, focuser, 7.96);
    QCOMPARE(r.outcome, Outcome::Failed);
    QVERIFY(!focuser.status().calibrated);
    QVERIFY2(std::fabs(sim_.Position() - 7.96) <= 0.002, qPrintable(QString::number(sim_.Position(), 'f', 4)));
    QCOMPARE(sim_.MotorOn(), 0);
}

QTEST_GUILESS_MAIN(TestFocuserCalibration)
#include "test_focuser_calibration.moc"
