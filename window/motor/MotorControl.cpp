#include "window/motor/MotorControl.h"

#include "focuser/FocuserTypes.h"
#include "window/form/AdapterLockText.h"
#include "window/form/FormTimer.h"
#include "window/form/Message.h"

#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

namespace {
const QString kNotConnected = QStringLiteral("Not Connected to Zelcor");
const QString kAdapterFound = QStringLiteral("Zelcor adapter found!");
const QString kConnectFailed =
    QStringLiteral("Error connecting to Zelcor adapter! Make sure it is connected and try again");
// Zelcor_PWMFreq codes of "16x", "4x" and "1x".
constexpr std::int16_t kPwm16x = 3;
constexpr std::int16_t kPwm4x = 2;
constexpr std::int16_t kPwm1x = 1;
} // namespace

bool MotorControl::connectionTest() const
{
    if (form_.state.ZelcorConnected != 0)
        return true;
    showMessage(kNotConnected);
    return false;
}

void MotorControl::sendGuarded(Command command)
{
    if (connectionTest())
        form_.state.ZelcorConnected = (form_.zelcor.*command)();
}

bool MotorControl::startMotor(Command motorCommand)
{
    if (!connectionTest())
        return false;
    // One test for both: the LED command is sent even when the motor's failed.
    form_.state.ZelcorConnected = (form_.zelcor.*motorCommand)();
    form_.state.ZelcorConnected = form_.zelcor.Zelcor_LEDGreen();
    return true;
}

void MotorControl::stopMotor()
{
    // A failed command marks the adapter not connected, yet the motor may be
    // running (a start whose LED command failed, say). So a stop never waits
    // for the connection test: an adapter that answered an open during this
    // run always gets off and red, and the refusal the test would have made
    // is still said, after the commands. An adapter that never opened gets
    // no call at all.
    FormState &s = form_.state;
    const bool connected = s.ZelcorConnected != 0;
    if (connected || form_.zelcor.isOpen()) {
        s.ZelcorConnected = form_.zelcor.Zelcor_FocuserOff();
        s.ZelcorConnected = form_.zelcor.Zelcor_LEDRed();
    }
    if (!connected)
        showMessage(kNotConnected);
}

QString MotorControl::speedText() const
{
    const int speed = form_.ui.sldSpeed->value();
    return speed == focuser::kFullSpeed ? QStringLiteral("full speed") : QStringLiteral("speed %1").arg(speed);
}

void MotorControl::cmdMotorReverse_Click()
{
    runKind_ = speedText();
    startMotor(&focuser::DirectControl::Zelcor_FocuserReverse);
}

void MotorControl::cmdMotorForward_Click()
{
    runKind_ = speedText();
    startMotor(&focuser::DirectControl::Zelcor_FocuserForward);
}

void MotorControl::holdDown(QWidget *button, Command motorCommand, Handler mouseUp)
{
    runKind_ = QStringLiteral("held, ") + speedText();
    if (startMotor(motorCommand))
        holdWatch_.start(button, form_.ui.tabNelvar->window(), [this, mouseUp] { (this->*mouseUp)(); });
}

void MotorControl::holdUp()
{
    holdWatch_.stop();
    stopMotor();
}

void MotorControl::cmdMotorReverseHold_MouseDown()
{
    holdDown(form_.ui.cmdMotorReverseHold, &focuser::DirectControl::Zelcor_FocuserReverse,
             &MotorControl::cmdMotorReverseHold_MouseUp);
}

void MotorControl::cmdMotorReverseHold_MouseUp()
{
    holdUp();
}

void MotorControl::cmdMotorForwardHold_MouseDown()
{
    holdDown(form_.ui.cmdMotorForwardHold, &focuser::DirectControl::Zelcor_FocuserForward,
             &MotorControl::cmdMotorForwardHold_MouseUp);
}

void MotorControl::cmdMotorForwardHold_MouseUp()
{
    holdUp();
}

void MotorControl::startPulse(Command motorCommand)
{
    if (!connectionTest())
        return;
    runKind_ = QStringLiteral("%1 ms pulse").arg(form_.ui.tmrPulse->interval());
    // The core's timing thread sends the motor command and switches the
    // motor off the timer's interval after it, however busy this thread is
    // then. A pulse already being timed keeps its count: a second click
    // during a pulse cannot stretch it. tmrPulse stays enabled until the
    // pulse has ended.
    form_.state.ZelcorConnected = form_.zelcor.startPulse(motorCommand, form_.ui.tmrPulse->interval());
    form_.ui.tmrPulse->setEnabled(true);
    form_.state.ZelcorConnected = form_.zelcor.Zelcor_LEDGreen();
}

void MotorControl::cmdMotorReversePulse_Click()
{
    startPulse(&focuser::DirectControl::Zelcor_FocuserReverse);
}

void MotorControl::cmdMotorForwardPulse_Click()
{
    startPulse(&focuser::DirectControl::Zelcor_FocuserForward);
}

void MotorControl::cmdMotorOff_Click()
{
    // Raised first and whatever the connection state: a calibration or go-to
    // waiting for its end stops on it, and the timer of a pulse is left to
    // tick on.
    form_.state.StopRequested = true;
    stopMotor();
}

void MotorControl::stopAll()
{
    form_.state.StopRequested = true;
    // The operation's thread must not start another pulse before the stop.
    form_.zelcor.stopOperation();
    if (form_.zelcor.isOpen()) {
        form_.state.ZelcorConnected = form_.zelcor.Zelcor_FocuserOff();
        form_.state.ZelcorConnected = form_.zelcor.Zelcor_LEDRed();
    }
}

void MotorControl::cmdConnectIF_Click()
{
    FormState &s = form_.state;
    // Another program on the adapter: it is not opened at all.
    if (const std::optional<QString> holder = takeAdapterLock(form_.zelcor)) {
        s.ZelcorConnected = 0;
        showMessage(kConnectFailed + QLatin1Char('\n') + *holder);
        return;
    }
    // Opened whatever the connection state, with no close before it.
    s.ZelcorConnected = form_.zelcor.openAndReset();
    if (s.ZelcorConnected == 0) {
        if (!form_.zelcor.isOpen())
            form_.zelcor.releaseLock();
        showMessage(kConnectFailed);
        return;
    }
    // Connect Interface puts the motor back to full speed. A slider that
    // moves sends the speed through its own handler; one that already stands
    // at full speed sends nothing.
    form_.ui.sldSpeed->setValue(focuser::kFullSpeed);
    if (adapterOpened)
        adapterOpened();
    showMessage(kAdapterFound);
}

void MotorControl::cmdLED_On_Click()
{
    sendGuarded(&focuser::DirectControl::Zelcor_LEDOn);
}

void MotorControl::cmdLED_Off_Click()
{
    sendGuarded(&focuser::DirectControl::Zelcor_LEDOff);
}

void MotorControl::setPwmFrequency(std::int16_t code)
{
    // Refused, the option clicked stays selected all the same.
    if (connectionTest())
        form_.state.ZelcorConnected = form_.zelcor.Zelcor_PWMFreq(code);
}

void MotorControl::optFreq16x_Click()
{
    setPwmFrequency(kPwm16x);
}

void MotorControl::optFreq4x_Click()
{
    setPwmFrequency(kPwm4x);
}

void MotorControl::optFreq1x_Click()
{
    setPwmFrequency(kPwm1x);
}

void MotorControl::sldSpeed_Change()
{
    // The slider's range, 0 to 255, fits the 16-bit argument.
    if (connectionTest())
        form_.state.ZelcorConnected = form_.zelcor.Zelcor_FocuserSpeed(std::int16_t(form_.ui.sldSpeed->value()));
}

void MotorControl::sldTime_Change()
{
    // Leaves the timer stopped with the new pulse length. A pulse under way
    // still ends at its own length: the core's timing thread times it.
    FormTimer *timer = form_.ui.tmrPulse;
    timer->setEnabled(true);
    timer->setInterval(form_.ui.sldTime->value());
    timer->setEnabled(false);
}

void MotorControl::tmrPulse_Timer(const focuser::DirectControl::PulseEnd &end)
{
    // The end of a pulse that a later one replaced ends nothing.
    if (end.pulse != form_.zelcor.latestPulse())
        return;
    FormState &s = form_.state;
    form_.ui.tmrPulse->setEnabled(false);
    s.PulseActive = false;
    s.ZelcorConnected = end.off;
    s.ZelcorConnected = end.red;
}
