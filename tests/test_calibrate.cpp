// Calibrate and its "Calibrate" button: rate and backlash from three
// readings per direction, the averages of both directions, the order of
// speeds and pulses, the report, and the stages that fail. The pulses end at
// once (PulseRecorder), as if the pulse timer ticked immediately, so the
// arithmetic is checked against scripted readings without real waiting.

#include "support/PulseRecorder.h"
#include "support/WindowFixture.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {
using Readings = QList<QByteArray>;

// The three readings of one measurement starting at `start`: a pulse of
// 500 ms and one of 1000 ms, each travelling rate * (length - backlash), up
// (forward) or down (reverse).
Readings measurement(double start, double rate, double backlash, bool up)
{
    const double sign = up ? 1 : -1;
    const double p1 = start + sign * rate * (500 - backlash);
    const double p2 = p1 + sign * rate * (1000 - backlash);
    return {QByteArray::number(start, 'f', 4), QByteArray::number(p1, 'f', 4), QByteArray::number(p2, 'f', 4)};
}

// Forward then reverse at one speed, the reverse one starting where the
// forward one ended.
Readings stage(double rate, double forwardBacklash, double reverseBacklash)
{
    const Readings forward = measurement(5.0, rate, forwardBacklash, true);
    return forward + measurement(forward.last().toDouble(), rate, reverseBacklash, false);
}

const Readings kNotMoving = {"5.0000", "5.0000", "5.0000"};
// Travels almost but not quite equal: a rate so small that the backlash
// does not fit in 32 bits.
const Readings kTinyRate = {"-13.9", "0", "13.900001"};

// The speeds sent and the pulses started, in order.
QStringList speedsAndPulses(const QStringList &commands)
{
    QStringList timeline;
    for (const QString &c : commands) {
        if (c.startsWith(QLatin1String("Zelcor_FocuserSpeed")))
            timeline << c.mid(QStringLiteral("Zelcor_Focuser").size());
        else if (c == QLatin1String("Zelcor_FocuserForward"))
            timeline << QStringLiteral("F");
        else if (c == QLatin1String("Zelcor_FocuserReverse"))
            timeline << QStringLiteral("R");
    }
    return timeline;
}
} // namespace

class TestCalibrate : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->ui().sldSpeed->setValue(200);
        FormState &s = fixture_->state();
        s.HiSpeed = 0.5f;
        s.HSBacklash = 7;
        s.LoSpeed = 0.25f;
        s.LSBacklash = 9;
        fixture_->fake().clearCalls();
        fixture_->clearMessages();
        recorder_ = std::make_unique<PulseRecorder>(fixture_->window(), PulseRecorder::EndAtOnce);
    }
    void cleanup()
    {
        recorder_.reset();
        fixture_.reset();
    }

    void rateAndBacklashFromThreeReadings();
    void bothDirectionsAreAveraged_data();
    void bothDirectionsAreAveraged();
    void theReport_data();
    void theReport();
    void aFailingStage_data();
    void aFailingStage();
    void readingsThatAllFailGiveTheirMessagesAndAFailedCalibration();
    void notConnected();

private:
    WindowFixture &f() { return *fixture_; }
    bool calibrate() { return f().window().positioning().Calibrate(); }

    std::unique_ptr<WindowFixture> fixture_;
    std::unique_ptr<PulseRecorder> recorder_;
};

void TestCalibrate::rateAndBacklashFromThreeReadings()
{
    // Travels 0.08 and 0.18: the extra 0.10 over 500 ms is the rate, and the
    // first pulse fell 100 ms short of 500 ms worth of travel.
    const Readings example = {"5.0000", "5.0800", "5.2600", "5.2600", "5.1800", "5.0000"};
    f().fake().queueReadings(example + example);
    f().state().Direction = true;
    f().state().Calibrated = false;

    QVERIFY(calibrate());

    const FormState &s = f().state();
    QVERIFY(qAbs(s.HiSpeed - 0.0002) < 1e-9);
    QCOMPARE(s.HSBacklash, 100);
    QVERIFY(qAbs(s.LoSpeed - 0.0002) < 1e-9);
    QCOMPARE(s.LSBacklash, 100);
    QCOMPARE(recorder_->pulses(), (QStringList{"forward 500", "forward 1000", "reverse 500", "reverse 1000",
                                               "forward 500", "forward 1000", "reverse 500", "reverse 1000"}));
    QCOMPARE(speedsAndPulses(f().fake().commands()),
             (QStringList{"Speed(255)", "F", "F", "R", "R", "Speed(160)", "F", "F", "R", "R", "Speed(200)"}));
    QCOMPARE(f().fake().calls().count(QStringLiteral("Zelcor_MicPosition")), 12);
    QVERIFY(f().messages().isEmpty());
    QVERIFY(!s.Continuous);
    QVERIFY(s.Direction);
    QVERIFY(!s.Calibrated);
}

void TestCalibrate::bothDirectionsAreAveraged_data()
{
    QTest::addColumn<double>("forwardRate");
    QTest::addColumn<double>("reverseRate");
    QTest::addColumn<int>("forwardBacklash");
    QTest::addColumn<int>("reverseBacklash");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("backlash");

    // Halves go to the even neighbour.
    QTest::newRow("100 and 101") << 0.0002 << 0.0002 << 100 << 101 << 0.0002 << 100;
    QTest::newRow("101 and 102") << 0.0002 << 0.0002 << 101 << 102 << 0.0002 << 102;
    QTest::newRow("different rates") << 0.0002 << 0.0004 << 120 << 80 << 0.0003 << 100;
}

void TestCalibrate::bothDirectionsAreAveraged()
{
    QFETCH(double, forwardRate);
    QFETCH(double, reverseRate);
    QFETCH(int, forwardBacklash);
    QFETCH(int, reverseBacklash);
    QFETCH(double, rate);
    QFETCH(int, backlash);
    const Readings forward = measurement(5.0, forwardRate, forwardBacklash, true);
    const Readings pair = forward + measurement(forward.last().toDouble(), reverseRate, reverseBacklash, false);
    f().fake().queueReadings(pair + pair);

    QVERIFY(calibrate());

    QVERIFY(qAbs(f().state().HiSpeed - rate) < rate * 1e-4);
    QCOMPARE(f().state().HSBacklash, backlash);
    QVERIFY(qAbs(f().state().LoSpeed - rate) < rate * 1e-4);
    QCOMPARE(f().state().LSBacklash, backlash);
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
    // Travels that are exact binary fractions, so the rates are the decimal
    // numbers below: 0.125 extra over 500 ms at full speed, 0.0625 at low.
    f().fake().queueReadings({"1.0", "1.0625", "1.25", "1.25", "1.1875", "1.0", //
                              "1.0", "1.015625", "1.09375", "1.09375", "1.078125", "1.0"});
    f().state().Direction = direction;

    f().ui().cmdCalibrate->click();

    const QString report = QStringLiteral("Calibration Complete:\r\n") + directionLine +
                           QStringLiteral("\r\nFull Speed = 0.00025\r\nFull Speed Backlash = 250"
                                          "\r\nLow Speed = 0.000125\r\nLow Speed Backlash = 375");
    QCOMPARE(f().messages(), (QList<WindowFixture::Message>{{report, QStringLiteral("Nelvar")}}));
}

void TestCalibrate::aFailingStage_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<bool>("fullSpeedDone");
    QTest::addColumn<QStringList>("timeline");

    const Readings good = stage(0.0002, 100, 100);
    const QStringList fullSpeedStages = {"Speed(255)", "F", "F", "R", "R"};
    QTest::newRow("full speed, not moving") << kNotMoving << false << QStringList{"Speed(255)", "F", "F"};
    QTest::newRow("full speed, tiny rate") << kTinyRate << false << QStringList{"Speed(255)", "F", "F"};
    QTest::newRow("full speed reverse, not moving")
        << (good.mid(0, 3) + kNotMoving) << false << QStringList{"Speed(255)", "F", "F", "R", "R"};
    QTest::newRow("low speed, not moving")
        << (good + kNotMoving) << true << (fullSpeedStages + QStringList{"Speed(160)", "F", "F"});
    QTest::newRow("low speed, tiny rate")
        << (good + kTinyRate) << true << (fullSpeedStages + QStringList{"Speed(160)", "F", "F"});
}

void TestCalibrate::aFailingStage()
{
    QFETCH(Readings, readings);
    QFETCH(bool, fullSpeedDone);
    QFETCH(QStringList, timeline);
    f().fake().queueReadings(readings);
    f().fake().setReading(readings.last());

    f().ui().cmdCalibrate->click();

    // No report; the motor stays at the failing stage's speed.
    QVERIFY(f().messages().isEmpty());
    QCOMPARE(speedsAndPulses(f().fake().commands()), timeline);
    const FormState &s = f().state();
    if (fullSpeedDone) {
        QVERIFY(qAbs(s.HiSpeed - 0.0002) < 1e-8);
        QCOMPARE(s.HSBacklash, 100);
    } else {
        QCOMPARE(s.HiSpeed, 0.5f);
        QCOMPARE(s.HSBacklash, 7);
    }
    QCOMPARE(s.LoSpeed, 0.25f);
    QCOMPARE(s.LSBacklash, 9);
}

void TestCalibrate::readingsThatAllFailGiveTheirMessagesAndAFailedCalibration()
{
    f().fake().setReading("XXXXXXX");

    QVERIFY(!calibrate());

    // Each of the three samples of the first measurement reports, and the
    // calibration goes on until the rate comes out zero.
    QCOMPARE(f().messageTexts(), QStringList(3, QStringLiteral("Error reading micrometer: XXXXXXX")));
    QCOMPARE(recorder_->pulses(), (QStringList{"forward 500", "forward 1000"}));
    QCOMPARE(f().state().HiSpeed, 0.5f);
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
