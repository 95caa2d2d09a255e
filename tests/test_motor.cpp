// The manual motor, LED, PWM and speed controls, each operated as the user
// operates it: what it sends to the adapter and in which order, what it says,
// and what ZelcorConnected holds afterwards for every pattern of results.
// Connect Interface and Motor Stop's early stop request have tests of their own.
#include "support/WindowFixture.h"
#include "window/app/OrvaneFocus.h"
#include "window/form/Controls.h"
#include "window/form/Message.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
const QString kNotConnected = QStringLiteral("Not Connected to Zelcor");

// How the user works one control. `prepare` runs first, while the adapter is
// still connected (the press before a release, say); `act` is the step under
// test.
struct ControlUse {
    QString name;
    std::function<void(Controls &)> prepare;
    std::function<void(Controls &)> act;
    QStringList commands; // sent, in this order, when allowed to send
    bool guarded = true;  // tests ZelcorConnected first
    bool stops = false;   // sends its commands even when the test refuses
    bool runs = false;    // the motor runs when `act` starts
};

void press(QPushButton *button)
{
    QTest::mousePress(button, Qt::LeftButton);
}

void release(QPushButton *button)
{
    QTest::mouseRelease(button, Qt::LeftButton);
}

// Several times the core's retry interval for a refused off.
constexpr int kSettleMs = 100;

// A real pulse, long enough that the calls and results can be set up
// before it ends, yet short for a test.
constexpr int kTickPulseMs = 250;

void startPulse(Controls &ui)
{
    ui.sldTime->setValue(kTickPulseMs);
    ui.cmdMotorForwardPulse->click();
    QVERIFY(ui.tmrPulse->isEnabled());
}

// The pulse's end, timed by the core's timing thread, and what it sends.
void waitForPulseEnd(Controls &ui)
{
    QTRY_VERIFY(!ui.tmrPulse->isEnabled());
}

const QStringList kForwardRun = {"Zelcor_FocuserForward", "Zelcor_LEDGreen"};
const QStringList kReverseRun = {"Zelcor_FocuserReverse", "Zelcor_LEDGreen"};
const QStringList kStop = {"Zelcor_FocuserOff", "Zelcor_LEDRed"};

QList<ControlUse> controlUses()
{
    auto nothing = [](Controls &) {};
    return {
        {"Fwd Full", nothing, [](Controls &ui) { ui.cmdMotorReverse->click(); }, kReverseRun},
        {"Rev Full", nothing, [](Controls &ui) { ui.cmdMotorForward->click(); }, kForwardRun},
        {"Fwd Click/Hold down", nothing, [](Controls &ui) { press(ui.cmdMotorReverseHold); }, kReverseRun},
        {"Fwd Click/Hold up", [](Controls &ui) { press(ui.cmdMotorReverseHold); },
         [](Controls &ui) { release(ui.cmdMotorReverseHold); }, kStop, true, true, true},
        {"Rev Click/Hold down", nothing, [](Controls &ui) { press(ui.cmdMotorForwardHold); }, kForwardRun},
        {"Rev Click/Hold up", [](Controls &ui) { press(ui.cmdMotorForwardHold); },
         [](Controls &ui) { release(ui.cmdMotorForwardHold); }, kStop, true, true, true},
        {"Fwd Pulse", nothing, [](Controls &ui) { ui.cmdMotorReversePulse->click(); }, kReverseRun},
        {"Rev Pulse", nothing, [](Controls &ui) { ui.cmdMotorForwardPulse->click(); }, kForwardRun},
        {"Motor Stop", nothing, [](Controls &ui) { ui.cmdMotorOff->click(); }, kStop, true, true},
        {"LED On", nothing, [](Controls &ui) { ui.cmdLED_On->click(); }, {"Zelcor_LEDOn"}},
        {"LED Off", nothing, [](Controls &ui) { ui.cmdLED_Off->click(); }, {"Zelcor_LEDOff"}},
        {"16x",
         [](Controls &ui) { ui.optFreq4x->click(); },
         [](Controls &ui) { ui.optFreq16x->click(); },
         {"Zelcor_PWMFreq(3)"}},
        {"4x", nothing, [](Controls &ui) { ui.optFreq4x->click(); }, {"Zelcor_PWMFreq(2)"}},
        {"1x", nothing, [](Controls &ui) { ui.optFreq1x->click(); }, {"Zelcor_PWMFreq(1)"}},
        {"Motor Speed", nothing, [](Controls &ui) { ui.sldSpeed->setValue(100); }, {"Zelcor_FocuserSpeed(100)"}},
        {"Pulse Time", nothing, [](Controls &ui) { ui.sldTime->setValue(250); }, {}, false},
        {"tmrPulse tick", startPulse, waitForPulseEnd, kStop, false, false, true},
    };
}

QString functionOf(const QString &call)
{
    return call.section(QLatin1Char('('), 0, 0);
}

// Result patterns for a handler of `count` commands: each entry is the result
// of one command in order, 0 for a failure. Successes answer distinct nonzero
// values so that the stored value shows which result was kept.
QList<QPair<QString, QList<int>>> resultPatterns(int count)
{
    if (count == 0)
        return {{"no command", {}}};
    if (count == 1)
        return {{"succeeds", {4}}, {"fails", {0}}};
    return {{"both succeed", {4, 5}},
            {"first fails, second succeeds", {0, 5}},
            {"first succeeds, second fails", {4, 0}},
            {"both fail", {0, 0}}};
}
} // namespace

class MotorControlsTest : public QObject {
    Q_OBJECT
private slots:
    void captionsAndNamesRunOppositeWays_data();
    void captionsAndNamesRunOppositeWays();
    void controlSendsItsCommands_data();
    void controlSendsItsCommands();
    void motorStopRaisesStopRequestedBeforeItsTest_data();
    void motorStopRaisesStopRequestedBeforeItsTest();
    void stopsSwitchOffAfterAFailedStart_data();
    void stopsSwitchOffAfterAFailedStart();
    void stopsSendNothingToAnAdapterNeverOpened();
    void aMessageWhileTheMouseIsHeldEndsThePress_data();
    void aMessageWhileTheMouseIsHeldEndsThePress();
    void refusedOptionStaysSelected();
    void connectInterface_data();
    void connectInterface();
    void sliderSettingsReachTheAdapter();
};

void MotorControlsTest::captionsAndNamesRunOppositeWays_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("motorCommand");
    QTest::addRow("Fwd Full") << "Fwd Full"
                              << "cmdMotorReverse"
                              << "Zelcor_FocuserReverse";
    QTest::addRow("Fwd Click/Hold") << "Fwd Click/Hold"
                                    << "cmdMotorReverseHold"
                                    << "Zelcor_FocuserReverse";
    QTest::addRow("Fwd Pulse") << "Fwd Pulse"
                               << "cmdMotorReversePulse"
                               << "Zelcor_FocuserReverse";
    QTest::addRow("Rev Pulse") << "Rev Pulse"
                               << "cmdMotorForwardPulse"
                               << "Zelcor_FocuserForward";
    QTest::addRow("Rev Click/Hold") << "Rev Click/Hold"
                                    << "cmdMotorForwardHold"
                                    << "Zelcor_FocuserForward";
    QTest::addRow("Rev Full") << "Rev Full"
                              << "cmdMotorForward"
                              << "Zelcor_FocuserForward";
}

void MotorControlsTest::captionsAndNamesRunOppositeWays()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, motorCommand);

    WindowFixture f;
    QVERIFY(f.openShown());
    QPushButton *button = nullptr;
    for (QPushButton *b : f.ui().runTab->findChildren<QPushButton *>()) {
        if (b->text() == caption)
            button = b;
    }
    QVERIFY(button);
    QCOMPARE(button->objectName(), name);

    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(f.fake().commands().value(0), motorCommand);
}

void MotorControlsTest::controlSendsItsCommands_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("expectedCommands");
    QTest::addColumn<QStringList>("expectedMessages");
    QTest::addColumn<int>("expectedConnected");

    constexpr int kConnectedBefore = 1; // what the fake's open left
    for (const ControlUse &use : controlUses()) {
        for (const auto &[pattern, results] : resultPatterns(int(use.commands.size()))) {
            // An off refused while the motor runs is sent again, with the
            // LED command, until the adapter takes it (here at once).
            const bool offRefused = use.runs && !results.isEmpty() && results.first() == 0;
            const QStringList commands = offRefused ? use.commands + kStop : use.commands;
            // Nothing sent leaves the state as it was; otherwise the last result decides.
            const int connectedAfter = results.isEmpty() ? kConnectedBefore : results.last();
            QTest::addRow("%s, connected, %s", qPrintable(use.name), qPrintable(pattern))
                << use.name << true << results << commands << QStringList() << connectedAfter;
            if (use.guarded && !use.stops)
                continue;
            // A stop refused by the test still switches off, then says so.
            const QStringList refusal = use.stops ? QStringList{kNotConnected} : QStringList();
            QTest::addRow("%s, not connected, %s", qPrintable(use.name), qPrintable(pattern))
                << use.name << false << results << commands << refusal << (results.isEmpty() ? 0 : results.last());
        }
        if (use.guarded && !use.stops) {
            QTest::addRow("%s, not connected", qPrintable(use.name))
                << use.name << false << QList<int>() << QStringList() << QStringList{kNotConnected} << 0;
        }
    }
}

void MotorControlsTest::controlSendsItsCommands()
{
    QFETCH(QString, control);
    QFETCH(bool, connected);
    QFETCH(QList<int>, results);
    QFETCH(QStringList, expectedCommands);
    QFETCH(QStringList, expectedMessages);
    QFETCH(int, expectedConnected);

    const QList<ControlUse> uses = controlUses();
    const auto use = std::find_if(uses.begin(), uses.end(), [&](const ControlUse &u) { return u.name == control; });
    QVERIFY(use != uses.end());

    WindowFixture f;
    QVERIFY(f.openShown());
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(1));
    use->prepare(f.ui());
    f.fake().clearCalls();
    f.clearMessages();
    if (!connected)
        f.state().ZelcorConnected = 0;
    for (int i = 0; i < results.size(); ++i)
        f.fake().queueResults(functionOf(use->commands.at(i)), {std::int16_t(results.at(i))});

    use->act(f.ui());

    QTRY_COMPARE(f.fake().commands(), expectedCommands);
    if (use->runs) {
        // Nothing more: an off that went through is not sent again.
        QTest::qWait(kSettleMs);
        QCOMPARE(f.fake().commands(), expectedCommands);
    }
    QCOMPARE(f.messageTexts(), expectedMessages);
    for (const WindowFixture::Message &m : f.messages())
        QCOMPARE(m.second, QStringLiteral("Nelvaris"));
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(expectedConnected));
}

void MotorControlsTest::motorStopRaisesStopRequestedBeforeItsTest_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("expectedCommands");
    QTest::addRow("connected") << true << kStop;
    QTest::addRow("not connected") << false << kStop;
}

void MotorControlsTest::motorStopRaisesStopRequestedBeforeItsTest()
{
    QFETCH(bool, connected);
    QFETCH(QStringList, expectedCommands);

    WindowFixture f;
    f.open();
    f.fake().clearCalls();
    f.state().StopRequested = false;
    if (!connected)
        f.state().ZelcorConnected = 0;
    // What the flag and the adapter had seen when the message came.
    QList<bool> flagAtMessage;
    QStringList commandsAtMessage;
    const MessageSink fixtureSink = setMessageSink([&](const QString &text, const QString &title) {
        flagAtMessage << f.state().StopRequested;
        commandsAtMessage = f.fake().commands();
        fixtureSink(text, title);
    });

    f.ui().cmdMotorOff->click();
    setMessageSink(fixtureSink);

    QVERIFY(f.state().StopRequested);
    QCOMPARE(f.fake().commands(), expectedCommands);
    if (connected) {
        QVERIFY(f.messages().isEmpty());
    } else {
        QCOMPARE(f.messageTexts(), QStringList{kNotConnected});
        QCOMPARE(flagAtMessage, QList<bool>{true});
        // The refusal comes after the motor was switched off.
        QCOMPARE(commandsAtMessage, kStop);
    }
}

void MotorControlsTest::stopsSwitchOffAfterAFailedStart_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    for (const char *start : {"Fwd Full", "Fwd Click/Hold"})
        QTest::addRow("%s, Motor Stop", start) << start << "Motor Stop";
    QTest::addRow("hold released") << "Fwd Click/Hold"
                                   << "release";
    QTest::addRow("hold release lost") << "Fwd Click/Hold"
                                       << "window hidden";
}

// The motor runs but its LED command failed, so ZelcorConnected is 0: every
// way of stopping still reaches the motor, and the refusal is said after.
void MotorControlsTest::stopsSwitchOffAfterAFailedStart()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);

    WindowFixture f;
    QVERIFY(f.openShown());
    Controls &ui = f.ui();
    f.fake().queueResults("Zelcor_LEDGreen", {0});
    f.fake().clearCalls();
    if (start == "Fwd Full")
        ui.cmdMotorReverse->click();
    else
        press(ui.cmdMotorReverseHold);
    QCOMPARE(f.fake().commands(), kReverseRun);
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(0));
    f.fake().clearCalls();
    QStringList commandsAtMessage;
    const MessageSink fixtureSink = setMessageSink([&](const QString &text, const QString &title) {
        commandsAtMessage = f.fake().commands();
        fixtureSink(text, title);
    });

    if (stop == "Motor Stop")
        ui.cmdMotorOff->click();
    else if (stop == "release")
        release(ui.cmdMotorReverseHold);
    else
        f.window().hide();
    setMessageSink(fixtureSink);

    QCOMPARE(f.fake().commands(), kStop);
    QCOMPARE(f.messageTexts(), QStringList{kNotConnected});
    QCOMPARE(commandsAtMessage, kStop);
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(1));
}

// An adapter that never answered an open is never called, not even to stop.
void MotorControlsTest::stopsSendNothingToAnAdapterNeverOpened()
{
    WindowFixture f;
    f.fake().setResult("Zelcor_Open", 0);
    QVERIFY(f.openShown());
    Controls &ui = f.ui();
    f.clearMessages();

    ui.cmdMotorOff->click();
    press(ui.cmdMotorReverseHold);
    release(ui.cmdMotorReverseHold);

    QVERIFY(f.fake().calls().isEmpty());
    QCOMPARE(f.messageTexts(), QStringList(3, kNotConnected));
}

void MotorControlsTest::aMessageWhileTheMouseIsHeldEndsThePress_data()
{
    QTest::addColumn<QString>("control");
    QTest::addRow("Motor Speed, a click in the groove") << "sldSpeed";
    QTest::addRow("Fwd Click/Hold") << "cmdMotorReverseHold";
}

// Real message boxes here: the box takes the mouse, so the control pressed
// when it came up never sees the user's release. One press must make one
// change and at most one message, however long the box stays up.
void MotorControlsTest::aMessageWhileTheMouseIsHeldEndsThePress()
{
    QFETCH(QString, control);

    WindowFixture f;
    QVERIFY(f.openShown());
    Controls &ui = f.ui();
    f.state().ZelcorConnected = 0;
    f.fake().clearCalls();
    int boxes = 0;
    QTimer answer; // the user reading each box for a moment, then OK
    answer.setInterval(100);
    connect(&answer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
        }
    });
    answer.start();
    const MessageSink fixtureSink = setMessageSink({});
    auto *widget = f.window().findChild<QWidget *>(control);
    QVERIFY(widget);
    ui.tabNelvar->setCurrentWidget(widget->parentWidget());
    QVERIFY(widget->isVisible());
    const int speedBefore = ui.sldSpeed->value();

    // In the groove (above the tick marks), left of the handle, which stands
    // at full speed.
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(widget->width() / 4, widget->height() / 3));
    // Longer than a slider waits before it repeats, and several repeats.
    QTest::qWait(1200);
    answer.stop();
    setMessageSink(fixtureSink);

    QCOMPARE(boxes, 1);
    QVERIFY(f.fake().commands().isEmpty());
    if (control == "sldSpeed") {
        QCOMPARE(ui.sldSpeed->value(), speedBefore - ui.sldSpeed->pageStep());
        QVERIFY(!ui.sldSpeed->isSliderDown());
    } else {
        QVERIFY(!qobject_cast<QPushButton *>(widget)->isDown());
    }
}

void MotorControlsTest::refusedOptionStaysSelected()
{
    WindowFixture f;
    f.open();
    QVERIFY(f.ui().optFreq16x->isChecked());
    f.fake().clearCalls();
    f.state().ZelcorConnected = 0;

    f.ui().optFreq4x->click();

    QVERIFY(f.ui().optFreq4x->isChecked());
    QVERIFY(f.fake().commands().isEmpty());
    QCOMPARE(f.messageTexts(), QStringList{kNotConnected});
    // The window now shows a frequency that was never sent, and stores it.
    f.state().ZelcorConnected = 1;
    f.close();
    QCOMPARE(f.stored("PWMFreq"), QStringLiteral("4x"));
}

void MotorControlsTest::connectInterface_data()
{
    QTest::addColumn<bool>("connectedBefore");
    QTest::addColumn<int>("speedBefore");
    QTest::addColumn<int>("openResult");
    QTest::addColumn<int>("resetResult");
    QTest::addColumn<int>("speedResult");
    QTest::addColumn<QStringList>("expectedCommands");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<int>("expectedConnected");
    QTest::addColumn<int>("expectedSpeed");

    const QString found = QStringLiteral("Zelcor adapter found!");
    const QString failed =
        QStringLiteral("Error connecting to Zelcor adapter! Make sure it is connected and try again");
    const QStringList openReset = {"Zelcor_Open", "Zelcor_Reset"};
    const QStringList openResetSpeed = openReset + QStringList{"Zelcor_FocuserSpeed(255)"};

    QTest::addRow("slider at 255: no speed sent") << true << 255 << 6 << 1 << 1 << openReset << found << 6 << 255;
    QTest::addRow("slider at 100: speed 255 sent, slider moved")
        << true << 100 << 6 << 1 << 7 << openResetSpeed << found << 7 << 255;
    QTest::addRow("speed refused: found all the same")
        << true << 100 << 6 << 1 << 0 << openResetSpeed << found << 0 << 255;
    QTest::addRow("reset result not kept") << true << 255 << 6 << 0 << 1 << openReset << found << 6 << 255;
    QTest::addRow("open fails") << true << 100 << 0 << 1 << 1 << QStringList{"Zelcor_Open"} << failed << 0 << 100;
    QTest::addRow("not connected before: no test, no close")
        << false << 100 << 6 << 1 << 7 << openResetSpeed << found << 7 << 255;
    QTest::addRow("not connected, open fails")
        << false << 255 << 0 << 1 << 1 << QStringList{"Zelcor_Open"} << failed << 0 << 255;
}

void MotorControlsTest::connectInterface()
{
    QFETCH(bool, connectedBefore);
    QFETCH(int, speedBefore);
    QFETCH(int, openResult);
    QFETCH(int, resetResult);
    QFETCH(int, speedResult);
    QFETCH(QStringList, expectedCommands);
    QFETCH(QString, expectedMessage);
    QFETCH(int, expectedConnected);
    QFETCH(int, expectedSpeed);

    WindowFixture f;
    f.preset("MotorSpeed", QString::number(speedBefore));
    f.open();
    Controls &ui = f.ui();
    QCOMPARE(ui.sldSpeed->value(), speedBefore);
    ui.cmdMotorReversePulse->click(); // a pulse under way is left alone
    f.fake().clearCalls();
    f.clearMessages();
    f.state().ZelcorConnected = connectedBefore ? 1 : 0;
    const QString status = ui.lblStat->text();
    f.fake().queueResults("Zelcor_Open", {std::int16_t(openResult)});
    f.fake().queueResults("Zelcor_Reset", {std::int16_t(resetResult)});
    f.fake().queueResults("Zelcor_FocuserSpeed", {std::int16_t(speedResult)});

    ui.cmdConnectIF->click();

    QCOMPARE(f.fake().commands(), expectedCommands);
    const QList<WindowFixture::Message> expectedMessages = {{expectedMessage, QStringLiteral("Nelvaris")}};
    QCOMPARE(f.messages(), expectedMessages);
    QCOMPARE(f.state().ZelcorConnected, std::int16_t(expectedConnected));
    QCOMPARE(ui.sldSpeed->value(), expectedSpeed);
    QCOMPARE(ui.lblStat->text(), status);
    QVERIFY(ui.tmrPulse->isEnabled());
    QCOMPARE(ui.tmrPulse->interval(), ui.sldTime->value());
}

void MotorControlsTest::sliderSettingsReachTheAdapter()
{
    WindowFixture f;
    f.open();
    Controls &ui = f.ui();
    f.fake().clearCalls();

    // Every change of the speed is sent, whoever makes it.
    ui.sldSpeed->setValue(0);
    ui.sldSpeed->triggerAction(QSlider::SliderPageStepAdd);
    ui.sldSpeed->triggerAction(QSlider::SliderSingleStepAdd);
    QCOMPARE(f.fake().commands(),
             (QStringList{"Zelcor_FocuserSpeed(0)", "Zelcor_FocuserSpeed(5)", "Zelcor_FocuserSpeed(6)"}));

    // The pulse length becomes the timer's interval, with the timer stopped.
    for (int ms : {1, 377, 1000}) {
        ui.sldTime->setValue(ms);
        QCOMPARE(ui.tmrPulse->interval(), ms);
        QVERIFY(!ui.tmrPulse->isEnabled());
    }
    QCOMPARE(f.fake().commands().size(), 3);
}

QTEST_MAIN(MotorControlsTest)
#include "test_motor.moc"
