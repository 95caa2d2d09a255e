// The first move of a focuser with no motion model yet: it calibrates first,
// wherever the focuser stands (at either end stop, at a stop the limits do
// not tell of) and however noisy its micrometer, and then arrives within the
// tolerance its result states.

#include "focuser/Focuser.h"
#include "support/SimulatorLibrary.h"

#include <QTest>

#include <cmath>

using namespace focuser;

namespace {
constexpr int kFirstMoveTimeoutMs = 40000;
} // namespace

class TestFocuserFirstMove : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(sim_.isLoaded(), qPrintable(sim_.errorString())); }

    void theFirstMoveCalibratesAndArrives_data();
    void theFirstMoveCalibratesAndArrives();

private:
    SimulatorLibrary sim_;
};

void TestFocuserFirstMove::theFirstMoveCalibratesAndArrives_data()
{
    QTest::addColumn<SimulatorLibrary::Parameters>("parameters");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("widened");
    QTest::newRow("at the upper end stop") << SimulatorLibrary::Parameters{} << 12.7 << 12.6123 << false;
    QTest::newRow("at the lower end stop") << SimulatorLibrary::Parameters{} << 0.0 << 0.1234 << false;
    QTest::newRow("at a stop inside the limits")
        << SimulatorLibrary::Parameters{{"ZELCOR_SIM_MAX_POS", "8.0"}} << 8.0 << 7.9123 << false;
    QTest::newRow("readings noisy by 3 digits")
        << SimulatorLibrary::Parameters{{"ZELCOR_SIM_NOISE", "3"}, {"ZELCOR_SIM_SEED", "7"}} << 5.0 << 5.0789 << true;
}

void TestFocuserFirstMove::theFirstMoveCalibratesAndArrives()
{
    QFETCH(SimulatorLibrary::Parameters, parameters);
    QFETCH(double, start);
    QFETCH(double, target);
    QFETCH(bool, widened);
    sim_.configure(parameters);
    sim_.SetPosition(start);
    Focuser focuser;
    QVERIFY2(focuser.open(sim_.path().toStdString()), focuser.lastError().c_str());
    const PositionerSettings settings = focuser.positionerSettings();
    QVERIFY(!focuser.status().calibrated);

    QVERIFY(focuser.startMoveTo(target));
    QVERIFY(focuser.waitIdle(kFirstMoveTimeoutMs));
    const Result r = focuser.status().last;
    QVERIFY2(r.outcome == Outcome::Arrived, r.message.c_str());
    QVERIFY(focuser.status().calibrated);
    const double fast = focuser.motionModel().find(settings.fastSpeed, Direction::Forward)->ratePerMs;
    QVERIFY2(std::fabs(fast - sim_.TrueRateIn(settings.fastSpeed, 1)) <= 0.02 * fast,
             qPrintable(QString::number(fast)));

    // Within the tolerance the result states, which says when it is wider
    // than the settings' one.
    QVERIFY(r.tolerance >= settings.tolerance);
    QCOMPARE(r.tolerance > settings.tolerance, widened);
    QCOMPARE(r.message.find("tolerance") != std::string::npos, widened);
    if (widened)
        QVERIFY2(r.tolerance <= 3 * kMicDigit + 1e-9, qPrintable(QString::number(r.tolerance)));
    const double shown = std::round(sim_.Position() * 1e4) / 1e4;
    QVERIFY2(std::fabs(shown - target) <= r.tolerance + 1e-9,
             qPrintable(QStringLiteral("at %1, tolerance %2").arg(shown, 0, 'f', 4).arg(r.tolerance, 0, 'f', 4)));
    QCOMPARE(sim_.MotorOn(), 0);
}

QTEST_GUILESS_MAIN(TestFocuserFirstMove)
#include "test_focuser_firstmove.moc"
