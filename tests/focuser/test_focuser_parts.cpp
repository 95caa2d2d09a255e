// The core's parts as both front ends assemble them: an operation after
// which the adapter refused to switch the motor off ends in the same
// failure, whether the facade or the window's direct control ran it, and
// the off is sent again until the adapter answers.

#include "focuser/DirectControl.h"
#include "focuser/Focuser.h"
#include "support/SimulatorLibrary.h"

#include <QTest>

#include <memory>
#include <mutex>
#include <optional>

using namespace focuser;

namespace {
constexpr int kTimeoutMs = 10000;
const QString kOffFailure = QStringLiteral("the motor could not be switched off");

enum class FrontEnd { Facade, DirectControl };

struct Ended {
    std::optional<Result> result;
    bool motorStopped = false; // by the off sent again, before any closing
};

bool motorStops(SimulatorLibrary &sim)
{
    return QTest::qWaitFor([&] { return sim.MotorOn() == 0; }, 2000);
}

// A calibration through the facade: open (whose own off is accepted), run,
// the result.
Ended calibrateThroughFacade(SimulatorLibrary &sim)
{
    Focuser focuser;
    if (!focuser.open(sim.path().toStdString()) || !focuser.startCalibration() || !focuser.waitIdle(kTimeoutMs))
        return {};
    return {focuser.status().last, motorStops(sim)};
}

// The same through the window's direct control, with the window's opening
// (lock, open and reset) and its closing.
Ended calibrateThroughDirectControl(SimulatorLibrary &sim)
{
    ZelcorBinding binding(sim.path());
    DirectControl control(binding);
    if (control.takeLock() || control.openAndReset() == 0)
        return {};
    std::mutex mutex;
    std::optional<Result> result;
    control.setOperationReports({}, [&](const DirectControl::OperationEnd &end) {
        const std::lock_guard lock(mutex);
        result = end.result;
    });
    if (!control.startCalibration(PositionerSettings{}, MotionModel{}))
        return {};
    const bool ended = QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return result.has_value();
        },
        kTimeoutMs);
    const bool stopped = ended && motorStops(sim);
    control.endOperation();
    control.Zelcor_Close();
    control.releaseLock();
    const std::lock_guard lock(mutex);
    return {result, stopped};
}
} // namespace

Q_DECLARE_METATYPE(FrontEnd)

class TestFocuserParts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString())); }

    void aRefusedOffEndsTheOperationInTheOneFailure_data();
    void aRefusedOffEndsTheOperationInTheOneFailure();

private:
    SimulatorLibrary sim_;
};

void TestFocuserParts::aRefusedOffEndsTheOperationInTheOneFailure_data()
{
    QTest::addColumn<FrontEnd>("frontEnd");
    // The facade's opening sends an off of its own, which the adapter
    // accepts; the direct control's does not.
    QTest::addColumn<QByteArray>("offsAccepted");
    QTest::addRow("facade") << FrontEnd::Facade << QByteArray("1");
    QTest::addRow("direct control") << FrontEnd::DirectControl << QByteArray("0");
}

// The first run's off is refused ten times: its own tries and the first of
// the watchdog's, for longer than the calibration takes to give up.
void TestFocuserParts::aRefusedOffEndsTheOperationInTheOneFailure()
{
    QFETCH(FrontEnd, frontEnd);
    QFETCH(QByteArray, offsAccepted);
    sim_.configure({{"ZELCOR_SIM_OFF_FAIL_AFTER", offsAccepted}, {"ZELCOR_SIM_OFF_FAILURES", "10"}});
    sim_.SetPosition(5.0);

    const Ended ended =
        frontEnd == FrontEnd::Facade ? calibrateThroughFacade(sim_) : calibrateThroughDirectControl(sim_);
    const std::optional<Result> &r = ended.result;
    QVERIFY2(r, "the calibration did not start or did not end");
    QCOMPARE(r->operation, Operation::Calibration);
    QCOMPARE(r->outcome, Outcome::Failed);
    QCOMPARE(QString::fromStdString(r->message), kOffFailure);
    QVERIFY2(ended.motorStopped, "the off was not sent again");
}

QTEST_GUILESS_MAIN(TestFocuserParts)
#include "test_focuser_parts.moc"
