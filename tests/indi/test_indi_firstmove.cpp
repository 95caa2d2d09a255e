// The driver's first absolute move, with no motion model kept: the core
// calibrates first, from wherever the focuser stands and however noisy its
// micrometer, and the move ends Ok near its target.
#include "DriverProcess.h"
#include "PropertyNames.h"

#include <QFile>
#include <QTest>

#include <cmath>

namespace {
using namespace indinames;
// The calibration, a few seconds, comes before the move.
constexpr int kFirstMoveTimeoutMs = 45000;
} // namespace

class TestIndiFirstMove : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!DriverProcess::executable().isEmpty(), "NELVARIS_INDI_DRIVER is not set"); }

    void theFirstMoveCalibratesAndEndsOk_data();
    void theFirstMoveCalibratesAndEndsOk();
};

void TestIndiFirstMove::theFirstMoveCalibratesAndEndsOk_data()
{
    QTest::addColumn<DriverProcess::Environment>("environment");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("nearSteps");
    QTest::addColumn<bool>("widened"); // the move says it judged by a wider tolerance
    QTest::newRow("from the upper end stop")
        << DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_START"), QStringLiteral("12.7")}} << 126000.0 << 1.0
        << false;
    QTest::newRow("from the lower end stop")
        << DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_START"), QStringLiteral("0.0")}} << 1000.0 << 1.0
        << false;
    // The core widens its tolerance to what the noisy readings resolve.
    QTest::newRow("readings noisy by 3 digits")
        << DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_START"), QStringLiteral("5.0")},
                                      {QStringLiteral("ZELCOR_SIM_NOISE"), QStringLiteral("3")}}
        << 50789.0 << 3.0 << true;
}

void TestIndiFirstMove::theFirstMoveCalibratesAndEndsOk()
{
    QFETCH(DriverProcess::Environment, environment);
    QFETCH(double, target);
    QFETCH(double, nearSteps);
    QFETCH(bool, widened);
    DriverProcess driver(environment);
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    QVERIFY2(!QFile::exists(driver.configPath()), "a configuration was kept from before");

    const qsizetype from = driver.mark();
    const auto end = driver.moveTo(target, kFirstMoveTimeoutMs);
    QVERIFY2(end, "the move never ended");
    QVERIFY2(end->state() == QLatin1String("Ok"), qPrintable(end->state() + QStringLiteral(": ") + end->text()));
    const double at = end->number(kAbsoluteValue);
    QVERIFY2(std::fabs(at - target) <= nearSteps, qPrintable(QStringLiteral("ended at %1").arg(at)));
    QCOMPARE(end->text().contains(QLatin1String("widened")), widened);
    // The user watching the control panel learnt why it took longer.
    QVERIFY(driver.waitFor(
        [](const IndiMessage &m) {
            return m.tag == QLatin1String("message") && m.text().contains(QLatin1String("calibrating"));
        },
        from, 0));
    // The calibration it made is the model the driver now shows.
    const auto model = driver.latest(QStringLiteral("MOTION_MODEL"));
    QVERIFY(model);
    QVERIFY(model->number(QStringLiteral("FAST_FORWARD_RATE")) > 0);
}

QTEST_GUILESS_MAIN(TestIndiFirstMove)
#include "test_indi_firstmove.moc"
