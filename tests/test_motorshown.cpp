// The motor seen while it runs: the status line names the run and the
// position's frame says the motor runs, the position box follows the focuser,
// and at rest everything has its designed look again.
#include "support/WindowFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

class TestMotorShown : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        fixture_->open();
        fixture_->fake().setReading("3.0000");
    }
    void cleanup() { fixture_.reset(); }

    void aRunIsNamedWhileItLasts_data();
    void aRunIsNamedWhileItLasts();
    void aPulseIsNamedByItsLength();
    void slidersShowTheirValues_data();
    void slidersShowTheirValues();

private:
    WindowFixture &f() { return *fixture_; }

    std::unique_ptr<WindowFixture> fixture_;
};

void TestMotorShown::aRunIsNamedWhileItLasts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("frame");
    QTest::newRow("Fwd Full") << "cmdMotorReverse" << 255 << "Motor: forward, full speed"
                              << "Focus Position: motor forward";
    QTest::newRow("Rev Full") << "cmdMotorForward" << 255 << "Motor: reverse, full speed"
                              << "Focus Position: motor reverse";
    QTest::newRow("Rev Full, slower") << "cmdMotorForward" << 200 << "Motor: reverse, speed 200"
                                      << "Focus Position: motor reverse";
}

void TestMotorShown::aRunIsNamedWhileItLasts()
{
    QFETCH(QString, button);
    QFETCH(int, speed);
    QFETCH(QString, status);
    QFETCH(QString, frame);
    f().ui().sldSpeed->setValue(speed);
    const QString atRest = f().ui().lblStat->text();

    f().window().findChild<QPushButton *>(button)->click();

    QTRY_COMPARE(f().ui().lblStat->text(), status);
    QCOMPARE(f().ui().fraFocusPos->title(), frame);
    // The position follows the run without continuous reading.
    QVERIFY(!f().state().Continuous);
    f().fake().setReading("3.1234");
    QTRY_COMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("3.1234"));
    QCOMPARE(f().ui().lblStat->text(), status);

    f().fake().setReading("3.2000");
    f().ui().cmdMotorOff->click();

    // At rest: the designed frame and the status the readings left.
    QTRY_COMPARE(f().ui().fraFocusPos->title(), QStringLiteral("Focus Position"));
    QVERIFY(f().ui().lblStat->text() != status);
    QVERIFY(!f().ui().lblStat->text().startsWith(QStringLiteral("Motor:")));
    QVERIFY(f().ui().lblStat->text() == atRest
            || f().ui().lblStat->text().startsWith(QStringLiteral("Status: Received from Readout: ")));
    // One reading where the run left the focuser.
    QTRY_COMPARE(f().ui().txtFocusPosition->text(), QStringLiteral("3.2000"));
}

void TestMotorShown::aPulseIsNamedByItsLength()
{
    f().ui().sldTime->setValue(600);
    f().ui().cmdMotorReversePulse->click(); // "Fwd Pulse"

    QTRY_COMPARE(f().ui().lblStat->text(), QStringLiteral("Motor: forward, 600 ms pulse"));
    // The pulse ends by itself; so does what is said of it.
    QTRY_COMPARE(f().ui().fraFocusPos->title(), QStringLiteral("Focus Position"));
    QCOMPARE(f().ui().lblStat->text(), QStringLiteral("Status: Received from Readout: 3.0000"));
}

void TestMotorShown::slidersShowTheirValues_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("dragged");
    QTest::newRow("pulse time") << "sldTime" << 124 << "Adjusts the Motor Pulse Time: 124 ms"
                                << "Pulse Time: 124 ms";
    QTest::newRow("motor speed") << "sldSpeed" << 200 << "Set the motor speed: 200 of 255"
                                 << "Motor Speed: 200 of 255";
}

// The designed tooltip ends with the value, set by code or by hand, and the
// status line shows the value while the slider is dragged.
void TestMotorShown::slidersShowTheirValues()
{
    QFETCH(QString, slider);
    QFETCH(int, value);
    QFETCH(QString, tip);
    QFETCH(QString, dragged);
    auto *s = f().window().findChild<QSlider *>(slider);
    const QString atRest = f().ui().lblStat->text();

    s->setSliderDown(true);
    s->setSliderPosition(value);
    QCOMPARE(f().ui().lblStat->text(), dragged);
    QCOMPARE(s->toolTip(), tip);
    s->setSliderDown(false);

    QCOMPARE(s->value(), value);
    QCOMPARE(s->toolTip(), tip);
    QCOMPARE(f().ui().lblStat->text(), atRest);
    s->setValue(value + 1);
    QVERIFY2(
        s->toolTip().endsWith(QString::number(value + 1) + (slider == QLatin1String("sldTime") ? " ms" : " of 255")),
        qPrintable(s->toolTip()));
}

QTEST_MAIN(TestMotorShown)
#include "test_motorshown.moc"
