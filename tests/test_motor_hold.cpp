// The two Click/Hold buttons: any mouse button runs the motor while held, the
// keyboard does nothing, and a release that goes astray (another window takes
// the focus, the window is hidden, minimised or blocked, a popup or a lost
// grab takes the mouse) still switches the motor off.
#include "support/WindowFixture.h"
#include "window/form/Controls.h"

#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {
const QStringList kReverseRun = {"Zelcor_FocuserReverse", "Zelcor_LEDGreen"};
const QStringList kForwardRun = {"Zelcor_FocuserForward", "Zelcor_LEDGreen"};
const QStringList kStop = {"Zelcor_FocuserOff", "Zelcor_LEDRed"};

using Interruption = std::function<void(OrvaneFocus &, QPushButton *)>;

// Builds a mouse move at the widget's centre that reports `buttons` as held, and delivers it
// synchronously with sendEvent, so any handler has already run when this returns.
void sendMove(QWidget *widget, Qt::MouseButtons buttons)
{
    const QPointF at = widget->rect().center();
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Ways in which the release of a held button can go astray.
QList<QPair<QString, Interruption>> interruptions()
{
    // Each entry pairs a row name with the action that disturbs a held press. The data function
    // stores only the name, and the test calls this function again and runs every entry whose name
    // matches, so a duplicated name would run two actions.
    return {
        {"another window takes the focus",
         [](OrvaneFocus &, QPushButton *) {
             // WA_DeleteOnClose makes close() delete the window. If the QVERIFY fails, it records
             // the failure and leaves only this lambda.
             auto *other = new QWidget;
             other->setAttribute(Qt::WA_DeleteOnClose);
             other->show();
             other->activateWindow();
             QVERIFY(QTest::qWaitForWindowActive(other));
             other->close();
         }},
        {"window hidden", [](OrvaneFocus &w, QPushButton *) { w.hide(); }},
        {"window minimised", [](OrvaneFocus &w, QPushButton *) { w.showMinimized(); }},
        {"modal dialog",
         [](OrvaneFocus &w, QPushButton *) {
             // The dialog lives on the stack and is destroyed when the lambda returns, after
             // blocking input to w while shown.
             QDialog dialog(&w);
             dialog.setModal(true);
             dialog.show();
             QVERIFY(QTest::qWaitForWindowExposed(&dialog));
         }},
        {"popup menu takes the mouse",
         [](OrvaneFocus &w, QPushButton *) {
             QMenu menu(&w);
             menu.addAction(QStringLiteral("item"));
             // The popup takes the mouse while it is up and is closed before the lambda returns.
             menu.popup(w.mapToGlobal(QPoint(10, 10)));
             QVERIFY(QTest::qWaitForWindowExposed(&menu));
             menu.close();
         }},
        {"grab lost",
         [](OrvaneFocus &, QPushButton *button) {
             // Delivers UngrabMouse straight to the held button, as when the mouse grab is lost
             // without a release.
             QEvent ungrab(QEvent::UngrabMouse);
             QCoreApplication::sendEvent(button, &ungrab);
         }},
        {"pointer moves with no button held", [](OrvaneFocus &w, QPushButton *) { sendMove(&w, Qt::NoButton); }},
        {"focus moves to another control",
         [](OrvaneFocus &, QPushButton *button) {
             // The button takes focus first so that nextInFocusChain() starts from it and the
             // Tab-style move always leaves the held button.
             button->setFocus();
             button->nextInFocusChain()->setFocus(Qt::TabFocusReason);
         }},
        {"tab switched away", [](OrvaneFocus &w, QPushButton *) { w.controls().tabNelvar->setCurrentIndex(1); }},
    };
}

struct HoldButton {
    const char *name;
    QStringList run;
};

// Both data functions loop over this list, so every row is repeated once per hold button.
const QList<HoldButton> kHoldButtons = {{"cmdMotorReverseHold", kReverseRun}, {"cmdMotorForwardHold", kForwardRun}};

OrvaneFocus &openShown(WindowFixture &f)
{
    OrvaneFocus &w = f.open();
    w.show();
    w.activateWindow();
    // The wait's result is ignored, so a window that never becomes active does not fail here.
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&w);
    // Clearing the fake's log drops commands sent while opening, so the tests compare only what
    // the press and release send.
    f.fake().clearCalls();
    return w;
}

QPushButton *holdButton(OrvaneFocus &w, const char *name)
{
    // Returns nullptr when no QPushButton has that object name.
    return w.findChild<QPushButton *>(QLatin1String(name));
}
} // namespace

class MotorHoldTest : public QObject {
    Q_OBJECT
private slots:
    void anyMouseButtonHoldsTheMotor_data();
    void anyMouseButtonHoldsTheMotor();
    void keyboardDoesNothing_data();
    void keyboardDoesNothing();
    void lostReleaseStopsTheMotor_data();
    void lostReleaseStopsTheMotor();
    void movesWithTheButtonDownKeepTheMotorRunning();
    void releasedHoldIsNoLongerWatched();
    void refusedPressIsNotWatched();
};

// Two hold buttons times three mouse buttons give six rows, such as "cmdMotorReverseHold, left".
void MotorHoldTest::anyMouseButtonHoldsTheMotor_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::addColumn<QStringList>("run");
    const QList<QPair<const char *, Qt::MouseButton>> mouseButtons = {
        {"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}};
    for (const HoldButton &hold : kHoldButtons) {
        for (const auto &[label, mouseButton] : mouseButtons)
            QTest::addRow("%s, %s", hold.name, label) << hold.name << mouseButton << hold.run;
    }
}

void MotorHoldTest::anyMouseButtonHoldsTheMotor()
{
    QFETCH(QString, button);
    QFETCH(Qt::MouseButton, mouseButton);
    QFETCH(QStringList, run);

    WindowFixture f;
    OrvaneFocus &w = openShown(f);
    QPushButton *hold = holdButton(w, qPrintable(button));

    // The press carries Shift and lands at (3, 4), off centre, yet exactly the plain run is
    // expected.
    QTest::mousePress(hold, mouseButton, Qt::ShiftModifier, QPoint(3, 4));
    QCOMPARE(f.fake().commands(), run);
    // Held, the motor runs on.
    sendMove(hold, mouseButton);
    // Events are processed for 20 ms; an unchanged log shows that neither the move nor the wait
    // sent a stop.
    QTest::qWait(20);
    QCOMPARE(f.fake().commands(), run);

    QTest::mouseRelease(hold, mouseButton);
    // The release appends exactly the stop sequence, and no message is shown.
    QCOMPARE(f.fake().commands(), run + kStop);
    QVERIFY(f.messages().isEmpty());
}

void MotorHoldTest::keyboardDoesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    for (const HoldButton &hold : kHoldButtons) {
        // Two keys for each of two buttons give four rows; the key code travels as int and is cast
        // back to Qt::Key.
        QTest::addRow("%s, space", hold.name) << hold.name << int(Qt::Key_Space);
        QTest::addRow("%s, enter", hold.name) << hold.name << int(Qt::Key_Return);
    }
}

void MotorHoldTest::keyboardDoesNothing()
{
    QFETCH(QString, button);
    QFETCH(int, key);

    WindowFixture f;
    OrvaneFocus &w = openShown(f);
    QPushButton *hold = holdButton(w, qPrintable(button));
    hold->setFocus();

    QTest::keyClick(hold, Qt::Key(key));
    hold->click(); // what a keyboard activation amounts to

    // Neither the key press nor click() may send any command.
    QVERIFY(f.fake().commands().isEmpty());
    QVERIFY(f.messages().isEmpty());
}

void MotorHoldTest::lostReleaseStopsTheMotor_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("interruption");
    QTest::addColumn<QStringList>("run");
    // Each of the two buttons is paired with every one of the nine interruptions.
    for (const HoldButton &hold : kHoldButtons) {
        for (const auto &[name, interrupt] : interruptions())
            QTest::addRow("%s, %s", hold.name, qPrintable(name)) << hold.name << name << hold.run;
    }
}

void MotorHoldTest::lostReleaseStopsTheMotor()
{
    QFETCH(QString, button);
    QFETCH(QString, interruption);
    QFETCH(QStringList, run);

    WindowFixture f;
    OrvaneFocus &w = openShown(f);
    QPushButton *hold = holdButton(w, qPrintable(button));
    QTest::mousePress(hold, Qt::LeftButton);
    QCOMPARE(f.fake().commands(), run);

    for (const auto &[name, interrupt] : interruptions()) {
        if (name == interruption)
            interrupt(w, hold);
    }

    // QTRY_COMPARE polls while processing events, since some interruptions reach the button only
    // through events delivered later.
    QTRY_COMPARE(f.fake().commands(), run + kStop);
    QVERIFY(f.messages().isEmpty());
}

void MotorHoldTest::movesWithTheButtonDownKeepTheMotorRunning()
{
    WindowFixture f;
    OrvaneFocus &w = openShown(f);
    QPushButton *hold = f.ui().cmdMotorForwardHold;
    QTest::mousePress(hold, Qt::LeftButton);

    // Dragged off the button and over the window, the button still held.
    sendMove(&w, Qt::LeftButton);
    // Passing over the Motor Stop button with the mouse button still down must not stop the motor.
    sendMove(f.ui().cmdMotorOff, Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(f.fake().commands(), kForwardRun);

    // The release lands far outside the button, yet it still stops the motor.
    QTest::mouseRelease(hold, Qt::LeftButton, {}, QPoint(-200, 40));
    QCOMPARE(f.fake().commands(), kForwardRun + kStop);
}

void MotorHoldTest::releasedHoldIsNoLongerWatched()
{
    WindowFixture f;
    OrvaneFocus &w = openShown(f);
    QPushButton *hold = f.ui().cmdMotorReverseHold;
    QTest::mousePress(hold, Qt::LeftButton);
    QTest::mouseRelease(hold, Qt::LeftButton);

    // After a normal release, neither a buttonless move nor hiding the window may send a second
    // stop.
    sendMove(&w, Qt::NoButton);
    w.hide();
    QTest::qWait(20);
    QCOMPARE(f.fake().commands(), kReverseRun + kStop);
}

void MotorHoldTest::refusedPressIsNotWatched()
{
    WindowFixture f;
    OrvaneFocus &w = openShown(f);
    // With the connection flag cleared, the press is refused with one message and starts nothing.
    f.state().ZelcorConnected = 0;
    QTest::mousePress(f.ui().cmdMotorReverseHold, Qt::LeftButton);
    QCOMPARE(f.messageTexts(), QStringList{"Not Connected to Zelcor"});

    // Nothing was started, so nothing is sent and no second refusal shown.
    w.hide();
    QTest::qWait(20);
    QVERIFY(f.fake().commands().isEmpty());
    // Hiding the window after the refusal adds no second message.
    QCOMPARE(f.messages().size(), 1);
}

QTEST_MAIN(MotorHoldTest)
#include "test_motor_hold.moc"
