/*
 * Hooks observe() into the fake adapter's calls for the recorder's lifetime and unhooks it in the
 * destructor, noting timed pulses as "direction interval".
 */
#include "support/PulseRecorder.h"

#include "app/OrvaneFocus.h"
#include "support/FakeZelcor.h"

PulseRecorder::PulseRecorder(OrvaneFocus &window, Mode mode) : window_(window), mode_(mode)
{
    FakeZelcor::instance().setCallObserver([this](const QString &call) { observe(call); });
}

PulseRecorder::~PulseRecorder()
{
    FakeZelcor::instance().setCallObserver({});
}

void PulseRecorder::observe(const QString &call)
{
    // The last motor start seen decides the direction credited to the next recorded pulse.
    if (call == QLatin1String("Zelcor_FocuserForward"))
        direction_ = QStringLiteral("forward");
    else if (call == QLatin1String("Zelcor_FocuserReverse"))
        direction_ = QStringLiteral("reverse");
    // A green LED only counts while tmrPulse is enabled; other calls return here.
    if (call != QLatin1String("Zelcor_LEDGreen") || !window_.controls().tmrPulse->isEnabled())
        return;
    pulses_ << QStringLiteral("%1 %2").arg(direction_).arg(window_.controls().tmrPulse->interval());
    if (mode_ == EndAtOnce)
        window_.adapter().endPulseNow();
}
