// The calibration in the window's terms: the core's motion model shown as a
// rate and a backlash per speed (HiSpeed, HSBacklash at full speed, LoSpeed,
// LSBacklash at low), kept in the settings at once with the model itself, a
// restart that needs no new calibration, the report of the "Calibrate"
// button, and the calibrations that do not complete. The calibration itself
// runs against the simulated focuser in test_positioning_sim.

#include "focuser/ModelText.h"
#include "support/WindowFixture.h"
#include "window/settings/Keys.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {
using focuser::Motion;
using focuser::MotionModel;
using focuser::SpeedModel;

// Full speed 255 and low speed 160, as the window calibrates them.
MotionModel model(Motion fullForward, Motion fullReverse, Motion lowForward, Motion lowReverse)
{
    return MotionModel{{SpeedModel{255, fullForward, fullReverse}, SpeedModel{160, lowForward, lowReverse}}};
}

const Motion kTypical{0.0002, 40, 3, 8};

focuser::Result done()
{
    focuser::Result r;
    r.operation = focuser::Operation::Calibration;
    r.outcome = focuser::Outcome::Done;
    return r;
}
} // namespace

class TestCalibrate : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->clearMessages();
    }
    void cleanup() { fixture_.reset(); }

    void theDesignsValuesComeFromTheModel_data();
    void theDesignsValuesComeFromTheModel();
    void theModelIsKeptAndComesBackAfterARestart();
    void storedValuesWithoutAModel_data();
    void storedValuesWithoutAModel();
    void theReport_data();
    void theReport();
    void aCalibrationThatCannotCompleteSaysWhy();
    void notConnected();

private:
    WindowFixture &f() { return *fixture_; }
    // The model as a finished calibration hands it to the window.
    void finishWith(const MotionModel &m) { f().window().positioning().operationEnded(done(), m); }

    std::unique_ptr<WindowFixture> fixture_;
};

void TestCalibrate::theDesignsValuesComeFromTheModel_data()
{
    QTest::addColumn<Motion>("forward");
    QTest::addColumn<Motion>("reverse");
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("backlash");

    // The backlash is the part of a pulse that yields no travel: the dead
    // time less the coast, the mean of both directions, halves to even.
    QTest::newRow("alike") << Motion{0.0002, 108, 0, 8} << Motion{0.0002, 108, 0, 8} << 0.0002f << 100;
    QTest::newRow("rates apart") << Motion{0.0002, 40, 0, 0} << Motion{0.0004, 40, 0, 0} << 0.0003f << 40;
    QTest::newRow("100.5 to even") << Motion{0.0002, 100, 0, 0} << Motion{0.0002, 101, 0, 0} << 0.0002f << 100;
    QTest::newRow("101.5 to even") << Motion{0.0002, 101, 0, 0} << Motion{0.0002, 102, 0, 0} << 0.0002f << 102;
    QTest::newRow("slack left out") << Motion{0.0002, 50, 30, 10} << Motion{0.0002, 50, 90, 10} << 0.0002f << 40;
}

void TestCalibrate::theDesignsValuesComeFromTheModel()
{
    QFETCH(Motion, forward);
    QFETCH(Motion, reverse);
    QFETCH(float, rate);
    QFETCH(int, backlash);

    finishWith(model(forward, reverse, kTypical, kTypical));

    const FormState &s = f().state();
    QVERIFY2(qAbs(s.HiSpeed - rate) < 1e-9f, qPrintable(QString::number(s.HiSpeed)));
    QCOMPARE(s.HSBacklash, backlash);
    QCOMPARE(s.LoSpeed, 0.0002f);
    QCOMPARE(s.LSBacklash, 32);
    QVERIFY(s.Calibrated);
}

void TestCalibrate::theModelIsKeptAndComesBackAfterARestart()
{
    const MotionModel measured = model(Motion{0.00021, 41, 3, 7}, Motion{0.00019, 43, 5, 6}, kTypical, kTypical);
    finishWith(measured);

    // Kept at once, not only when the window closes.
    QCOMPARE(f().stored(keys::HiSpeed), QStringLiteral("0.0002"));
    QCOMPARE(f().stored(keys::HSBacklash), QStringLiteral("36"));
    QCOMPARE(f().stored(keys::Calibrated), QStringLiteral("True"));
    QCOMPARE(f().stored(keys::MotionModel), focuser::modelTexts(measured).join(u';'));

    f().close();
    f().reopen();
    QCOMPARE(f().window().positioning().modelTexts(), focuser::modelTexts(measured));
    QVERIFY(f().state().Calibrated);
}

void TestCalibrate::storedValuesWithoutAModel_data()
{
    QTest::addColumn<QString>("calibrated");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("loaded");

    const QStringList fromValues{QStringLiteral("255 0.00025 120 0 0 0.00025 120 0 0"),
                                 QStringLiteral("160 0.000125 200 0 0 0.000125 200 0 0")};
    // A calibration kept by an earlier version in the design's values alone.
    QTest::newRow("calibrated") << QStringLiteral("True") << QString() << fromValues;
    // The design's default: such values call for a new calibration.
    QTest::newRow("not calibrated") << QStringLiteral("False") << QString() << QStringList{};
    QTest::newRow("a damaged model") << QStringLiteral("True") << QStringLiteral("255 0.1 nonsense") << fromValues;
}

void TestCalibrate::storedValuesWithoutAModel()
{
    QFETCH(QString, calibrated);
    QFETCH(QString, model);
    QFETCH(QStringList, loaded);
    WindowFixture g;
    g.preset(keys::HiSpeed, QStringLiteral("0.00025"));
    g.preset(keys::HSBacklash, QStringLiteral("120"));
    g.preset(keys::LoSpeed, QStringLiteral("0.000125"));
    g.preset(keys::LSBacklash, QStringLiteral("200"));
    g.preset(keys::Calibrated, calibrated);
    if (!model.isEmpty())
        g.preset(keys::MotionModel, model);
    g.open();

    QCOMPARE(g.window().positioning().modelTexts(), loaded);
}

void TestCalibrate::theReport_data()
{
    QTest::addColumn<bool>("direction");
    QTest::addColumn<QString>("directionLine");
    QTest::newRow("forward") << true << QStringLiteral("Direction = FWD");
    QTest::newRow("reverse") << false << QStringLiteral("Direction = REV");
}

void TestCalibrate::theReport()
{
    QFETCH(bool, direction);
    QFETCH(QString, directionLine);
    // A calibration that has just measured these values (the simulated
    // focuser's run in test_positioning_sim shows the button's path).
    finishWith(model(Motion{0.00025, 258, 0, 8}, Motion{0.00025, 258, 0, 8}, Motion{0.000125, 380, 0, 5},
                     Motion{0.000125, 380, 0, 5}));
    f().state().Direction = direction;

    // The report of the values in hand, as the button shows it on success.
    const QString report = QStringLiteral("Calibration Complete:\r\n") + directionLine
                           + QStringLiteral("\r\nFull Speed = 0.00025 units/ms (0.2500 units/s)"
                                            "\r\nFull Speed Backlash = 250 ms"
                                            "\r\nLow Speed = 0.000125 units/ms (0.1250 units/s)"
                                            "\r\nLow Speed Backlash = 375 ms");
    QCOMPARE(f().window().positioning().calibrationReport(), report);
}

void TestCalibrate::aCalibrationThatCannotCompleteSaysWhy()
{
    f().ui().sldSpeed->setValue(200);
    finishWith(model(kTypical, kTypical, kTypical, kTypical));
    const QStringList before = f().window().positioning().modelTexts();
    f().fake().setReading("XXXXXXX");
    f().fake().clearCalls();
    f().clearMessages();

    QVERIFY(!f().window().positioning().Calibrate());

    QCOMPARE(f().messages(),
             (QList<WindowFixture::Message>{
                 {QStringLiteral("Calibration failed: no valid micrometer reading"), QStringLiteral("Nelvar")}}));
    QVERIFY(!f().fake().commands().contains(QStringLiteral("Zelcor_FocuserForward")));
    QCOMPARE(f().window().positioning().modelTexts(), before);
    QCOMPARE(f().state().HSBacklash, 32);
}

void TestCalibrate::notConnected()
{
    f().state().PollTime = 1000;
    f().ui().cmdContinuous->click();
    f().state().ZelcorConnected = 0;
    f().fake().clearCalls();

    f().ui().cmdCalibrate->click();

    QCOMPARE(f().messages(), (QList<WindowFixture::Message>{
                                 {QStringLiteral("Focuser Controller is not connected!"), QStringLiteral("Nelvar")}}));
    QVERIFY(f().fake().calls().isEmpty());
    QVERIFY(f().state().StopRequested);
    // Only the flag is cleared; the reading timer and its button are left.
    QVERIFY(!f().state().Continuous);
    QVERIFY(f().ui().tmrRead->isEnabled());
    QCOMPARE(f().ui().cmdContinuous->text(), QStringLiteral("Stop Readout"));
}

QTEST_MAIN(TestCalibrate)
#include "test_calibrate.moc"
