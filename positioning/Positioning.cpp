#include "positioning/Positioning.h"

#include <QSlider>

void Positioning::sendSpeed(std::int16_t speed)
{
    form_.state.ZelcorConnected = form_.zelcor.Zelcor_FocuserSpeed(speed);
}

void Positioning::restoreSliderSpeed()
{
    // The slider runs from 0 to 255, so its value always fits.
    sendSpeed(std::int16_t(form_.ui.sldSpeed->value()));
}
