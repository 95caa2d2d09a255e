// The driver's first absolute move, with no motion model kept: the core
// calibrates first, from wherever the focuser stands and however noisy its
// micrometer, and the move ends Ok near its target.
#include "DriverProcess.h"

#include <QFile>
#include <QTest>

#include <cmath>

namespace {
const QString kAbsolute = QStringLiteral("ABS_FOCUS_POSITION");
const QString kAbsoluteValue = QStringLiteral("FOCUS_ABSOLUTE_POSITION");
// The calibration, a few seconds, comes before the move.
constexpr int kFirstMoveTimeoutMs = 45000;

bool ended(const IndiMessage &m)
{
    return m.isUpdate() && m.name() == kAbsolute && m.state() != QLatin1String("Busy");
}
} // namespace

class TestIndiFirstMove : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!DriverProcess::executable().isEmpty(), "NELVARIS_INDI_DRIVER is not set"); }

    void theFirstMoveCalibratesAndEndsOk_data();
    void theFirstMoveCalibratesAndEndsOk();

private:
    // Sends the move and waits for the position's first update that is not
    // Busy after it: Alert at once when refused, else the move's end.
    static std::optional<IndiMessage> moveTo(DriverProcess &driver, double target);
};

std::optional<IndiMessage> TestIndiFirstMove::moveTo(DriverProcess &driver, double target)
{
    const qsizetype from = driver.mark();
    driver.newNumber(kAbsolute, {{kAbsoluteValue, target}});
    const auto started = driver.waitFor([](const IndiMessage &m) {
        return m.isUpdate() && m.name() == kAbsolute;
    }, from, 5000);
    if (!started || ended(*started))
        return started;
    return driver.waitFor(ended, driver.lastFound() + 1, kFirstMoveTimeoutMs);
}

void TestIndiFirstMove::theFirstMoveCalibratesAndEndsOk_data()
{
    QTest::addColumn<DriverProcess::Environment>("environment");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("nearSteps");
    QTest::newRow("from the upper end stop")
        << DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_START"), QStringLiteral("12.7")}} << 126000.0 << 1.0;
    QTest::newRow("from the lower end stop")
        << DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_START"), QStringLiteral("0.0")}} << 1000.0 << 1.0;
    // The core widens its tolerance to what the noisy readings resolve.
    QTest::newRow("readings noisy by 3 digits")
        << DriverProcess::Environment{{QStringLiteral("ZELCOR_SIM_START"), QStringLiteral("5.0")},
                                      {QStringLiteral("ZELCOR_SIM_NOISE"), QStringLiteral("3")}}
        << 50789.0 << 3.0;
}

void TestIndiFirstMove::theFirstMoveCalibratesAndEndsOk()
{
    QFETCH(DriverProcess::Environment, environment);
    QFETCH(double, target);
    QFETCH(double, nearSteps);
    DriverProcess driver(environment);
    QVERIFY(driver.start());
    QVERIFY(driver.connectSimulated());
    QVERIFY2(!QFile::exists(driver.configPath()), "a configuration was kept from before");

    const auto end = moveTo(driver, target);
    QVERIFY2(end, "the move never ended");
    QVERIFY2(end->state() == QLatin1String("Ok"), qPrintable(end->state() + QStringLiteral(": ") + end->text()));
    const double at = end->number(kAbsoluteValue);
    QVERIFY2(std::fabs(at - target) <= nearSteps, qPrintable(QStringLiteral("ended at %1").arg(at)));
    // The calibration it made is the model the driver now shows.
    const auto model = driver.latest(QStringLiteral("MOTION_MODEL"));
    QVERIFY(model);
    QVERIFY(model->number(QStringLiteral("FAST_FORWARD_RATE")) > 0);
}

QTEST_GUILESS_MAIN(TestIndiFirstMove)
#include "test_indi_firstmove.moc"
