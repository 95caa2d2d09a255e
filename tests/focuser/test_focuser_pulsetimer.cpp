// The timing thread's sleep to a pulse's end, on the simulated focuser: an
// end moved earlier or later while it sleeps, and a cut, each wake it, so the
// motor goes off as they say and not at the end it first slept to.

#include "focuser/internal/GuardedAdapter.h"
#include "focuser/internal/PulseTimer.h"
#include "focuser/internal/Watchdog.h"
#include "support/SimulatorLibrary.h"

#include <QTest>

#include <memory>
#include <thread>

using namespace focuser;

class TestFocuserPulseTimer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString())); }

    void aSleepingPulseEndsAsToldMeanwhile_data()
    {
        QTest::addColumn<double>("ms");      // asked at the start
        QTest::addColumn<double>("movedTo"); // after 20 ms; 0: cut then
        QTest::addColumn<double>("leastMs");
        QTest::addColumn<double>("mostMs");
        // Far apart from what the first end would give: a wake that is
        // missed shows by seconds, not by a scheduler's hiccup.
        QTest::newRow("moved earlier") << 5000.0 << 60.0 << 55.0 << 2000.0;
        QTest::newRow("moved later") << 40.0 << 1500.0 << 1450.0 << 4000.0;
        QTest::newRow("cut") << 5000.0 << 0.0 << 15.0 << 2000.0;
    }

    void aSleepingPulseEndsAsToldMeanwhile()
    {
        QFETCH(double, ms);
        QFETCH(double, movedTo);
        QFETCH(double, leastMs);
        QFETCH(double, mostMs);
        GuardedAdapter adapter(std::make_unique<ZelcorBinding>(sim_.path()));
        std::string error;
        QVERIFY2(adapter.open(error), error.c_str());
        Watchdog watchdog(adapter);
        PulseTimer timer(adapter, watchdog);

        QVERIFY(timer.start({Direction::Forward, kFullSpeed, ms, 5000.0}));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (movedTo > 0)
            timer.retime(movedTo);
        else
            timer.cut();
        const PulseRecord record = timer.wait();
        QVERIFY(record.started);
        QCOMPARE(record.cut, movedTo == 0);
        QVERIFY2(record.lengthMs() >= leastMs && record.lengthMs() <= mostMs,
                 qPrintable(QString::number(record.lengthMs())));
        QCOMPARE(sim_.MotorOn(), 0);
        QCOMPARE(watchdog.bites(), 0);
        adapter.close();
    }

private:
    SimulatorLibrary sim_;
};

QTEST_GUILESS_MAIN(TestFocuserPulseTimer)
#include "test_focuser_pulsetimer.moc"
