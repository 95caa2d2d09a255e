// Nudge: one timed motor pulse that waits for its end while the window keeps
// handling events. It is timed as the manual pulse buttons' pulses are, by
// the core's timing thread; the end (MotorControl::tmrPulse_Timer) clears
// PulseActive and Motor Stop raises StopRequested, and the wait watches both.
#include "positioning/Positioning.h"

#include "form/Events.h"
#include "form/FormTimer.h"
#include "form/Message.h"
#include "positioning/PositioningConstants.h"

#include <QSlider>

using namespace positioning;

namespace {
const QString kNotConnected = QStringLiteral("Not Connected to Zelcor");
const QString kStopped = QStringLiteral("Stopped");
const QString kMaxTimeExceeded = QStringLiteral("Maximum move time exceeded");
} // namespace

bool Positioning::Nudge(bool Dir, std::int32_t NudgeTime)
{
    FormState &s = form_.state;
    FormTimer *timer = form_.ui.tmrPulse;
    // Too long a pulse is refused silently. So is one of 0 ms or less (the
    // go-to can compute one on a late pass): a timer with no period never
    // ticks, and starting the motor would leave it running until Motor Stop.
    // Neither sends any command nor touches the flags or the timer.
    if (NudgeTime > kMaxNudgeMs || NudgeTime <= 0)
        return false;
    if (s.ZelcorConnected == 0) {
        showMessage(kNotConnected);
        return false;
    }

    s.StopRequested = false;
    // A fresh count of exactly this length: the timer may still be armed (the
    // tick of a stopped nudge not come yet, a manual pulse under way), and an
    // armed timer given the interval it already has keeps its old count.
    timer->setEnabled(false);
    timer->setInterval(NudgeTime);
    timer->setEnabled(true);
    s.PulseActive = true;
    s.ZelcorConnected = form_.zelcor.startPulseAfresh(
        Dir ? &focuser::DirectControl::Zelcor_FocuserForward : &focuser::DirectControl::Zelcor_FocuserReverse, NudgeTime);
    s.ZelcorConnected = form_.zelcor.Zelcor_LEDGreen();

    const bool ranFullLength = waitForPulseEnd();
    // The tick has already switched off after a full-length pulse; this
    // second off also covers a stopped or lost pulse.
    switchOffAfterNudge();
    // Only the interval goes back: after a stop the pulse is still timed,
    // its count started afresh at the slider's length, and its end ends the
    // pulse state later.
    timer->setInterval(form_.ui.sldTime->value());
    form_.zelcor.restartPulseCount(timer->interval());
    return ranFullLength;
}

bool Positioning::waitForPulseEnd()
{
    const FormState &s = form_.state;
    DoEvents();
    std::int32_t cycles = 0;
    for (;;) {
        ++cycles;
        letEventsRunInWait();
        if (s.StopRequested) {
            showMessage(kStopped);
            return false;
        }
        if (cycles > kMaxWaitCycles) {
            showMessage(kMaxTimeExceeded);
            return false;
        }
        if (!s.PulseActive)
            return true;
    }
}

// One wait cycle's events. While nothing has happened yet the cycle sleeps
// until the next event (the tick, a click, a close) instead of spinning a
// core; once a flag already tells how the wait ends, it only runs what is
// pending, so the end is seen at once.
void Positioning::letEventsRunInWait()
{
    const FormState &s = form_.state;
    if (s.StopRequested || !s.PulseActive)
        DoEvents();
    else
        WaitForEvents();
}

void Positioning::switchOffAfterNudge()
{
    FormState &s = form_.state;
    if (s.ZelcorConnected == 0) {
        showMessage(kNotConnected);
        return;
    }
    s.ZelcorConnected = form_.zelcor.Zelcor_FocuserOff();
    s.ZelcorConnected = form_.zelcor.Zelcor_LEDRed();
}
