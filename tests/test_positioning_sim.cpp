// The closed-loop operations from the window against the simulated focuser,
// loaded as the program loads an adapter library and driven in real time: a
// calibration through the button that measures the focuser's own rate and
// backlash, go-tos that arrive on the focusers the core's own tests use,
// one against an end stop, and a micrometer that sends no reading.

#include "support/SimulatorLibrary.h"
#include "support/TrueModel.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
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

using Parameters = SimulatorLibrary::Parameters;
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
    void theGoToArrives_data();
    void theGoToArrives();
    void aNoisyMicrometerWidensWhatCountsAsThere();
    void theFirstGoToCalibratesAndTheNextDoesNot();
    void aFirstGoToSaysItCalibratesAndShowsItsRuns();
    void aGoToBeyondTheEndStopFindsTheFocuserNotMoving();
    void theBoxFollowsTheFocuserAndEndsOnAFreshReading_data();
    void theBoxFollowsTheFocuserAndEndsOnAFreshReading();

private:
    // A window on the simulated focuser with these model parameters, the
    // focuser at rest at `position`; with `knowsModel` the settings hold the
    // simulated focuser's own model, as after a calibration.
    void openAt(double position, const Parameters &parameters = {}, bool knowsModel = false);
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

void TestPositioningSimulator::openAt(double position, const Parameters &parameters, bool knowsModel)
{
    sim_.configure(parameters);
    sim_.SetPosition(position);
    binding_ = std::make_unique<ZelcorBinding>(qEnvironmentVariable("NELVARIS_SIMULATOR"));
    fixture_ = std::make_unique<WindowFixture>();
    if (knowsModel)
        fixture_->preset(keys::MotionModel, trueModelText(sim_));
    fixture_->open(*binding_);
    QVERIFY(fixture_->state().ZelcorConnected != 0);
    f().ui().sldSpeed->setValue(200);
    f().clearMessages();
    sim_.ClearMotorLog();
}

void TestPositioningSimulator::selectSetpoint(float position)
{
    f().state().SetpointPos[1] = position;
    f().state().SetpointText[1] = QString::number(position, 'f', 4);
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

    f().ui().cmdCalibrate->click();

    QCOMPARE(f().messageTexts(), QStringList{f().window().positioning().calibrationReport()});
    const FormState &s = f().state();
    // The design's backlash: the part of a pulse that yields no travel.
    const auto backlash = [this](int speed) { return sim_.TrueDeadTime(speed) - sim_.TrueCoastMs(); };
    QVERIFY2(within(s.HiSpeed, sim_.TrueRate(255), 0.05), qPrintable(QString::number(s.HiSpeed)));
    QVERIFY2(within(s.HSBacklash, backlash(255), 0.1), qPrintable(QString::number(s.HSBacklash)));
    QVERIFY2(within(s.LoSpeed, sim_.TrueRate(160), 0.05), qPrintable(QString::number(s.LoSpeed)));
    QVERIFY2(within(s.LSBacklash, backlash(160), 0.1), qPrintable(QString::number(s.LSBacklash)));
    QVERIFY(s.Calibrated);
    // Both speeds, both directions; the slider's speed back at the end.
    const QList<Run> runs = motorRuns();
    for (int speed : {255, 160}) {
        for (bool forward : {true, false}) {
            QVERIFY(std::any_of(runs.cbegin(), runs.cend(),
                                [&](const Run &r) { return r.speed == speed && r.forward == forward; }));
        }
    }
    QCOMPARE(sim_.Speed(), 200);
    QVERIFY(!sim_.MotorOn());
}

void TestPositioningSimulator::missingReadingsDuringACalibration()
{
    openAt(5.0, {{"ZELCOR_SIM_DROPOUT", "1"}});
    const float rateBefore = f().state().HiSpeed;

    f().ui().cmdCalibrate->click();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Calibration failed: no valid micrometer reading")});
    QVERIFY(motorRuns().isEmpty());
    QCOMPARE(f().state().HiSpeed, rateBefore);
    QVERIFY(!f().state().Calibrated);
}

void TestPositioningSimulator::theGoToArrives_data()
{
    QTest::addColumn<Parameters>("parameters");
    QTest::addColumn<float>("target");
    QTest::newRow("default, up") << Parameters{} << 5.3f;
    QTest::newRow("default, down") << Parameters{} << 4.6123f;
    QTest::newRow("noise +-1 digit") << Parameters{{"ZELCOR_SIM_NOISE", "1"}} << 5.25f;
    QTest::newRow("2 % dropped readings") << Parameters{{"ZELCOR_SIM_DROPOUT", "0.02"}} << 4.8f;
    QTest::newRow("40 ms reversal slack") << Parameters{{"ZELCOR_SIM_SLACK_MS", "40"}} << 4.9f;
    QTest::newRow("rates 15 % apart") << Parameters{{"ZELCOR_SIM_REVERSE_FACTOR", "0.85"}} << 4.7f;
    QTest::newRow("dead time +-10 ms") << Parameters{{"ZELCOR_SIM_DEAD_JITTER_MS", "10"}} << 5.15f;
}

void TestPositioningSimulator::theGoToArrives()
{
    QFETCH(Parameters, parameters);
    QFETCH(float, target);
    openAt(5.0, parameters, true);
    selectSetpoint(target);

    f().ui().cmdGotoSP->click();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Done")});
    // Within the micrometer's last digit, and shown so.
    QVERIFY2(std::fabs(sim_.Position() - target) <= 0.00015, qPrintable(QString::number(sim_.Position(), 'f', 5)));
    QVERIFY(std::fabs(f().state().FocusPos - target) <= 0.00015f);
    QCOMPARE(f().ui().fraSP->title(), QStringLiteral("Setpoint"));
    QCOMPARE(sim_.Speed(), 200);
    QVERIFY(!sim_.MotorOn());
    QVERIFY(!f().state().Continuous);
}

void TestPositioningSimulator::aNoisyMicrometerWidensWhatCountsAsThere()
{
    // Readings that scatter by three digits cannot resolve the last one: the
    // go-to arrives within what they resolve, and says so.
    openAt(5.0, {{"ZELCOR_SIM_NOISE", "3"}, {"ZELCOR_SIM_SEED", "7"}}, true);
    selectSetpoint(5.2f);

    f().ui().cmdGotoSP->click();

    const QStringList messages = f().messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Done (the tolerance was widened to ")),
             qPrintable(messages.first()));
    QVERIFY(std::fabs(sim_.Position() - 5.2) <= 0.0003);
}

void TestPositioningSimulator::theFirstGoToCalibratesAndTheNextDoesNot()
{
    openAt(5.0);
    selectSetpoint(5.2f);

    f().ui().cmdGotoSP->click();

    // The calibration says nothing of its own; the go-to says "Done".
    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Done")});
    QVERIFY(f().state().Calibrated);
    const QList<Run> first = motorRuns();
    QVERIFY(first.size() >= 8);

    // After a restart the kept model serves: a few runs, all of them up to
    // the target but for a back-off.
    f().close();
    sim_.ClearMotorLog();
    f().reopen(*binding_);
    f().clearMessages();
    selectSetpoint(5.25f);
    f().ui().cmdGotoSP->click();
    QCOMPARE(f().messageTexts().join(u'|'), QStringLiteral("Done"));
    const QList<Run> second = motorRuns();
    QVERIFY2(second.size() <= 4, qPrintable(QString::number(second.size())));
    QVERIFY(second.first().forward);
}

void TestPositioningSimulator::aGoToBeyondTheEndStopFindsTheFocuserNotMoving()
{
    openAt(12.6, {}, true);
    selectSetpoint(12.8f);

    f().ui().cmdGotoSP->click();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Focuser is not moving!")});
    QVERIFY(std::fabs(sim_.Position() - 12.7) < 1e-6);
    QCOMPARE(sim_.Speed(), 200);
    QVERIFY(!sim_.MotorOn());
    QCOMPARE(f().ui().fraSP->title(), QStringLiteral("Setpoint"));
}

void TestPositioningSimulator::theBoxFollowsTheFocuserAndEndsOnAFreshReading_data()
{
    QTest::addColumn<int>("stopAfterMs"); // 0: no stop
    QTest::addColumn<QString>("message");
    QTest::newRow("Done") << 0 << QStringLiteral("Done");
    QTest::newRow("Stopped") << 900 << QStringLiteral("Stopped");
}

void TestPositioningSimulator::theBoxFollowsTheFocuserAndEndsOnAFreshReading()
{
    QFETCH(int, stopAfterMs);
    QFETCH(QString, message);
    // 0.4 units: a first pass of about two seconds.
    openAt(5.0, {}, true);
    selectSetpoint(5.4f);
    QStringList shown;
    connect(f().ui().txtFocusPosition, &QLineEdit::textChanged, this, [&shown](const QString &t) { shown << t; });
    // The go-to's title follows the readings within its first pass too.
    QStringList firstPass;
    connect(f().ui().txtFocusPosition, &QLineEdit::textChanged, this, [&] {
        const QString title = f().ui().fraSP->title();
        if (title.startsWith(QStringLiteral("Setpoint: pass 1, ")) && !firstPass.contains(title))
            firstPass << title;
    });
    if (stopAfterMs > 0)
        QTimer::singleShot(stopAfterMs, this, [this] { f().ui().cmdMotorOff->click(); });

    f().ui().cmdGotoSP->click();

    QCOMPARE(f().messageTexts(), QStringList{message});
    // The box moved with the focuser: many positions on the way.
    int onTheWay = 0;
    for (const QString &text : shown)
        onTheWay += text.toDouble() > 5.001 && text.toDouble() < 5.39;
    QVERIFY2(onTheWay >= 5, qPrintable(shown.join(u' ')));
    QVERIFY2(firstPass.size() >= 4, qPrintable(firstPass.join(u'|')));
    // At the end, where the focuser stands (its coast included).
    const double boxed = f().ui().txtFocusPosition->text().toDouble();
    QVERIFY2(std::fabs(boxed - sim_.Position()) <= 0.00015,
             qPrintable(f().ui().txtFocusPosition->text() + QStringLiteral(" vs ")
                        + QString::number(sim_.Position(), 'f', 5)));
}

void TestPositioningSimulator::aFirstGoToSaysItCalibratesAndShowsItsRuns()
{
    openAt(5.0);
    selectSetpoint(5.1f);
    QStringList titles;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        const QString title = f().ui().fraSP->title();
        if (titles.isEmpty() || titles.last() != title)
            titles << title;
    });
    poll.start(10);

    f().ui().cmdGotoSP->click();

    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Done")});
    QVERIFY2(titles.contains(QStringLiteral("Setpoint: calibrating first, about 6 s")), qPrintable(titles.join(u'|')));
    QVERIFY2(titles.contains(QStringLiteral("Setpoint: calibrating first, run 1 of about 12")),
             qPrintable(titles.join(u'|')));
    QVERIFY2(titles.indexOf(QStringLiteral("Setpoint: calibrating first, run 1 of about 12"))
                 < titles.indexOf(QStringLiteral("Setpoint: calibrating first, run 6 of about 12")),
             qPrintable(titles.join(u'|')));
}

QTEST_MAIN(TestPositioningSimulator)
#include "test_positioning_sim.moc"
