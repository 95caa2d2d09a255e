// GotoPos, the closed-loop approach to the selected setpoint: pulse lengths
// and directions, damping by the pass number, the switch to low speed, the
// three ways an approach ends, the early ends, and the calibration it starts
// itself. Pulses end at once (PulseRecorder), so only the arithmetic and the
// order of commands are under test here; the simulated focuser tests run it
// for real.

#include "support/PulseRecorder.h"
#include "support/WindowFixture.h"

#include "form/Message.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {
using Readings = QList<QByteArray>;

// Readings that start at `start` and change by `step` after every pass.
Readings steadilyChanging(double start, double step, int count)
{
    Readings readings;
    for (int i = 0; i < count; ++i)
        readings << QByteArray::number(start + i * step, 'f', 4);
    return readings;
}

// Only the speed commands, in order: "255", "160", ...
QStringList speeds(const QStringList &commands)
{
    QStringList sent;
    for (const QString &c : commands) {
        if (c.startsWith(QLatin1String("Zelcor_FocuserSpeed(")))
            sent << c.mid(20).chopped(1);
    }
    return sent;
}

// For each pulse: was low speed the last speed sent before it started?
QList<bool> lowSpeedPulses(const QStringList &commands)
{
    QList<bool> low;
    QString lastSpeed;
    for (const QString &c : commands) {
        if (c.startsWith(QLatin1String("Zelcor_FocuserSpeed(")))
            lastSpeed = c;
        else if (c == QLatin1String("Zelcor_FocuserForward") || c == QLatin1String("Zelcor_FocuserReverse"))
            low << (lastSpeed == QLatin1String("Zelcor_FocuserSpeed(160)"));
    }
    return low;
}
} // namespace

class TestGoto : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup()
    {
        recorder_.reset();
        fixture_.reset();
    }

    void firstPassesAtFullSpeed_data();
    void firstPassesAtFullSpeed();
    void thirtyTwoPassesWithoutArrivalGiveUp();
    void unchangedReadings_data();
    void unchangedReadings();
    void theLateEndsOrderTheirSteps_data();
    void theLateEndsOrderTheirSteps();
    void pulsesThatCannotBeSent_data();
    void pulsesThatCannotBeSent();
    void earlyEnds_data();
    void earlyEnds();
    void anUncalibratedMotorIsCalibratedFirst();
    void theGoToButtonRunsTheApproach();

private:
    WindowFixture &f() { return *fixture_; }
    void gotoPos() { f().window().positioning().GotoPos(); }
    QList<WindowFixture::Message> nelvar(const QString &text) { return {{text, QStringLiteral("Nelvar")}}; }

    std::unique_ptr<WindowFixture> fixture_;
    std::unique_ptr<PulseRecorder> recorder_;
};

void TestGoto::init()
{
    fixture_ = std::make_unique<WindowFixture>();
    fixture_->open();
    fixture_->ui().sldSpeed->setValue(200);
    FormState &s = fixture_->state();
    s.HiSpeed = 0.0002f;
    s.HSBacklash = 100;
    s.LoSpeed = 0.0001f;
    s.LSBacklash = 150;
    s.Calibrated = true;
    s.SetpointPos[3] = 5.2f;
    fixture_->ui().cboSP->setCurrentIndex(2);
    fixture_->fake().clearCalls();
    fixture_->clearMessages();
    recorder_ = std::make_unique<PulseRecorder>(fixture_->window(), PulseRecorder::EndAtOnce);
}

void TestGoto::firstPassesAtFullSpeed_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<QStringList>("pulses");

    // 0.2 at 0.0002 per ms is 1000 ms, plus 100 ms of backlash. Then 0.01
    // left: 50 + 100 = 150 ms, halved on pass 2.
    QTest::newRow("from below") << Readings{"5.0000", "5.1900", "5.2000"}
                                << QStringList{"forward 1100", "forward 75"};
    QTest::newRow("from above") << Readings{"5.4000", "5.2100", "5.2000"}
                                << QStringList{"reverse 1100", "reverse 75"};
    // 0.0009 left after pass 2 gives about 104.5 ms, a third of it 35 ms.
    QTest::newRow("damped by the pass number") << Readings{"5.0000", "5.1800", "5.1991", "5.2000"}
                                               << QStringList{"forward 1100", "forward 100", "forward 35"};
    QTest::newRow("overshoot turns back") << Readings{"5.0000", "5.2200", "5.2000"}
                                          << QStringList{"forward 1100", "reverse 100"};
}

void TestGoto::firstPassesAtFullSpeed()
{
    QFETCH(Readings, readings);
    QFETCH(QStringList, pulses);
    f().fake().queueReadings(readings);
    f().state().Continuous = true;

    gotoPos();

    QCOMPARE(recorder_->pulses(), pulses);
    QCOMPARE(f().messages(), nelvar(QStringLiteral("Done")));
    QCOMPARE(speeds(f().fake().commands()), (QStringList{"255", "200"}));
    QVERIFY(!f().state().Continuous);
}

void TestGoto::thirtyTwoPassesWithoutArrivalGiveUp()
{
    // Creeping up by 0.001 per pass never reaches 5.2 within 32 passes.
    f().fake().queueReadings(steadilyChanging(5.0, 0.001, 33));

    gotoPos();

    QCOMPARE(f().messages(), nelvar(QStringLiteral("Gave up after 32 tries")));
    const QStringList pulses = recorder_->pulses();
    QCOMPARE(pulses.size(), 32);
    // Pass 6 starts from 5.005: 0.195 at the low rate 0.0001 is 1950 ms,
    // plus 150 ms of backlash, a sixth of it 350 ms.
    QCOMPARE(pulses.at(5), QStringLiteral("forward 350"));
    QList<bool> expectedLow(32, true);
    std::fill(expectedLow.begin(), expectedLow.begin() + 5, false);
    QCOMPARE(lowSpeedPulses(f().fake().commands()), expectedLow);
    // 255 once, 160 before each of passes 6 to 32, then the slider's speed.
    const QStringList sent = speeds(f().fake().commands());
    QCOMPARE(sent.first(), QStringLiteral("255"));
    QCOMPARE(sent.count(QStringLiteral("160")), 27);
    QCOMPARE(sent.last(), QStringLiteral("200"));
    QCOMPARE(sent.size(), 29);
}

void TestGoto::unchangedReadings_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("message");

    QTest::newRow("after passes 1 to 4")
        << Readings{"5.0000", "5.0000", "5.0000", "5.0000", "5.0000"} << 4 << QStringLiteral("Focuser is not moving!");
    QTest::newRow("after passes 1 to 3, not 4")
        << Readings{"5.0000", "5.0000", "5.0000", "5.0000", "5.1000", "5.2000"} << 5 << QStringLiteral("Done");
    QTest::newRow("after passes 2 to 5")
        << Readings{"5.0000", "5.1000", "5.1000", "5.1000", "5.1000", "5.1000", "5.2000"} << 6
        << QStringLiteral("Done");
    QTest::newRow("after passes 1, 2, 4 and 5")
        << Readings{"5.0000", "5.0000", "5.0000", "5.1000", "5.1000", "5.1000", "5.2000"} << 6
        << QStringLiteral("Done");
}

void TestGoto::unchangedReadings()
{
    QFETCH(Readings, readings);
    QFETCH(int, passes);
    QFETCH(QString, message);
    f().fake().queueReadings(readings);
    f().state().Continuous = true;

    gotoPos();

    QCOMPARE(f().messages(), nelvar(message));
    QCOMPARE(recorder_->pulses().size(), passes);
    QCOMPARE(speeds(f().fake().commands()).last(), QStringLiteral("200"));
    QVERIFY(!f().state().Continuous);
}

void TestGoto::theLateEndsOrderTheirSteps_data()
{
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("speedAtMessage");

    // "Focuser is not moving!" comes before the speed goes back; "Done" and
    // the give-up after it.
    QTest::newRow("not moving") << Readings{"5.0000", "5.0000", "5.0000", "5.0000", "5.0000"}
                                << QStringLiteral("Focuser is not moving!") << QStringLiteral("255");
    QTest::newRow("arrived") << Readings{"5.0000", "5.2000"} << QStringLiteral("Done") << QStringLiteral("200");
    QTest::newRow("gave up") << steadilyChanging(5.0, 0.001, 33) << QStringLiteral("Gave up after 32 tries")
                             << QStringLiteral("200");
}

void TestGoto::theLateEndsOrderTheirSteps()
{
    QFETCH(Readings, readings);
    QFETCH(QString, message);
    QFETCH(QString, speedAtMessage);
    f().fake().queueReadings(readings);
    QString lastSpeedAtMessage;
    const MessageSink fixtureSink = setMessageSink([&](const QString &text, const QString &title) {
        lastSpeedAtMessage = speeds(f().fake().commands()).value(speeds(f().fake().commands()).size() - 1);
        fixtureSink(text, title);
    });

    gotoPos();
    setMessageSink(fixtureSink);

    QCOMPARE(f().messages(), nelvar(message));
    QCOMPARE(lastSpeedAtMessage, speedAtMessage);
    QCOMPARE(speeds(f().fake().commands()).last(), QStringLiteral("200"));
}

void TestGoto::pulsesThatCannotBeSent_data()
{
    QTest::addColumn<float>("rate");
    // 0.2 / 1e-6 = 200000 ms: still 50025 ms on pass 4, above 32000 ms.
    QTest::newRow("above the longest pulse") << 1e-6f;
    // 0.2 / 1e-12 ms does not fit in 32 bits.
    QTest::newRow("beyond 32 bits") << 1e-12f;
}

void TestGoto::pulsesThatCannotBeSent()
{
    QFETCH(float, rate);
    f().state().HiSpeed = rate;
    f().fake().setReading("5.0000");

    gotoPos();

    // No pulse, the reading stays, and the focuser counts as not moving.
    QVERIFY(recorder_->pulses().isEmpty());
    QVERIFY(!f().fake().commands().contains(QStringLiteral("Zelcor_FocuserForward")));
    QCOMPARE(f().messages(), nelvar(QStringLiteral("Focuser is not moving!")));
    QCOMPARE(f().fake().calls().count(QStringLiteral("Zelcor_MicPosition")), 5);
}

void TestGoto::earlyEnds_data()
{
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("already there") << QByteArray("5.2000") << true << QStringList{"Done"};
    QTest::newRow("already there, not connected") << QByteArray("5.2000") << false << QStringList{"Done"};
    QTest::newRow("not connected") << QByteArray("5.0000") << false
                                   << QStringList{"Focuser Controller is not connected!"};
}

void TestGoto::earlyEnds()
{
    QFETCH(QByteArray, reading);
    QFETCH(bool, connected);
    QFETCH(QStringList, messages);
    f().fake().setReading(reading);
    f().state().ZelcorConnected = connected ? 1 : 0;
    f().state().Calibrated = false;

    gotoPos();

    QCOMPARE(f().messageTexts(), messages);
    QCOMPARE(f().messages().first().second, QStringLiteral("Nelvar"));
    // No calibration, no speed, no pulse: one sample only.
    QVERIFY(f().fake().commands().isEmpty());
    QCOMPARE(f().fake().calls(), QStringList{QStringLiteral("Zelcor_MicPosition")});
}

void TestGoto::anUncalibratedMotorIsCalibratedFirst()
{
    // The first reading, then a calibration giving 0.00025 per ms and 250 ms
    // at full speed (0.125 extra over 500 ms), then the approach.
    f().state().Calibrated = false;
    f().fake().queueReadings({"5.0000", //
                              "1.0", "1.0625", "1.25", "1.25", "1.1875", "1.0", //
                              "1.0", "1.015625", "1.09375", "1.09375", "1.078125", "1.0", //
                              "5.2000"});

    gotoPos();

    QCOMPARE(f().messages(), nelvar(QStringLiteral("Done")));
    // The approach starts from the first reading, not where the calibration
    // left the focuser: 0.2 / 0.00025 = 800 ms plus 250 ms.
    QCOMPARE(recorder_->pulses().size(), 9);
    QCOMPARE(recorder_->pulses().last(), QStringLiteral("forward 1050"));
    QCOMPARE(speeds(f().fake().commands()), (QStringList{"255", "160", "200", "255", "200"}));
    // Calibrating does not mark the motor calibrated.
    QVERIFY(!f().state().Calibrated);
}

void TestGoto::theGoToButtonRunsTheApproach()
{
    f().fake().queueReadings({"5.0000", "5.2000"});

    f().ui().cmdGotoSP->click();

    QCOMPARE(recorder_->pulses(), QStringList{"forward 1100"});
    QCOMPARE(f().messages(), nelvar(QStringLiteral("Done")));
}

QTEST_MAIN(TestGoto)
#include "test_goto.moc"
