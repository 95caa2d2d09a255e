// A stop from anywhere: Escape stops the motor and ends any operation from
// every tab, whatever control has the focus, and the Plot tab has a Stop of
// its own. Motor Stop itself is tested with the other motor controls.
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
const QStringList kOffAndRed{QStringLiteral("Zelcor_FocuserOff"), QStringLiteral("Zelcor_LEDRed")};
} // namespace

class TestStopAnywhere : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture_ = std::make_unique<WindowFixture>();
        QVERIFY(fixture_->openShown());
        fixture_->window().activateWindow();
    }
    void cleanup() { fixture_.reset(); }

    void escapeStopsAFullSpeedRun_data();
    void escapeStopsAFullSpeedRun();
    void thePlotTabsStopStopsTheRun();
    void escapeEndsACalibration();

private:
    WindowFixture &f() { return *fixture_; }
    QWidget *focusTarget(const QString &name);

    std::unique_ptr<WindowFixture> fixture_;
};

QWidget *TestStopAnywhere::focusTarget(const QString &name)
{
    if (name == QLatin1String("plot span"))
        return f().window().findChild<QComboBox *>(QStringLiteral("cboPlotSpan"));
    if (name == QLatin1String("poll time"))
        return f().ui().txtPollTime;
    if (name == QLatin1String("setpoint note"))
        return f().ui().txtSPNote;
    return f().ui().tabNelvar->tabBar();
}

void TestStopAnywhere::escapeStopsAFullSpeedRun_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Plot tab, its span list") << 2 << "plot span";
    QTest::newRow("Plot tab, the tab bar") << 2 << "tab bar";
    QTest::newRow("Setup tab, a text box") << 1 << "poll time";
    QTest::newRow("Run tab, the note box") << 0 << "setpoint note";
}

void TestStopAnywhere::escapeStopsAFullSpeedRun()
{
    QFETCH(int, tab);
    QFETCH(QString, focus);
    f().ui().cmdMotorForward->click(); // "Rev Full"
    QCOMPARE(f().fake().commands().first(), QStringLiteral("Zelcor_FocuserForward"));
    f().ui().tabNelvar->setCurrentIndex(tab);
    QWidget *target = focusTarget(focus);
    QVERIFY(target);
    target->setFocus();
    f().fake().clearCalls();

    QTest::keyClick(target, Qt::Key_Escape);

    // Sent before the key's handling returns: nothing waits for a tick.
    QCOMPARE(f().fake().commands(), kOffAndRed);
    QVERIFY(f().messages().isEmpty());
    QVERIFY(f().state().StopRequested);
}

void TestStopAnywhere::thePlotTabsStopStopsTheRun()
{
    f().ui().cmdMotorReverse->click(); // "Fwd Full"
    f().ui().tabNelvar->setCurrentIndex(2);
    QVERIFY(f().ui().cmdPlotStop->isVisible());
    QCOMPARE(f().ui().cmdPlotStop->text(), QStringLiteral("Stop"));
    f().fake().clearCalls();

    f().ui().cmdPlotStop->click();

    QCOMPARE(f().fake().commands(), kOffAndRed);
    // Motor Stop is still where it was designed, as it was.
    QCOMPARE(f().ui().cmdMotorOff->text(), QStringLiteral("Motor Stop"));
    QCOMPARE(f().ui().cmdMotorOff->parentWidget(), f().ui().runTab);
}

// A calibration runs on the core; Escape on the Plot tab ends it, and the
// window says it was stopped.
void TestStopAnywhere::escapeEndsACalibration()
{
    f().ui().tabNelvar->setCurrentIndex(2);
    QWidget *target = focusTarget(QStringLiteral("plot span"));
    target->setFocus();
    f().fake().setReading("5.0000");
    bool pressed = false;
    QTimer::singleShot(150, target, [&] {
        pressed = true;
        QTest::keyClick(target, Qt::Key_Escape);
    });

    f().ui().cmdCalibrate->click();

    QVERIFY(pressed);
    QCOMPARE(f().messageTexts(), QStringList{QStringLiteral("Stopped")});
    QCOMPARE(f().fake().commands().mid(f().fake().commands().size() - 2), kOffAndRed);
}

QTEST_MAIN(TestStopAnywhere)
#include "test_stopanywhere.moc"
