// The Unload step of the main window. Closing cannot be refused; nothing on
// the way, not even a failure to write the settings, keeps the motor from
// being switched off and the adapter from being closed.
#include "window/app/OrvaneFocus.h"

#include "adapter/AdapterLog.h"
#include "window/app/Layout.h"
#include "window/app/ProcessEnd.h"
#include "window/app/Twips.h"
#include "window/form/CheckValue.h"
#include "window/settings/Keys.h"
#include "window/settings/SettingsStore.h"
#include "window/settings/TextForms.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <limits>

namespace {
// Geometry is stored as 16-bit integers; a window beyond that range (a far
// right second screen, say) is stored at the nearest value that fits.
QString geometryText(double twips)
{
    const double clamped =
        std::clamp(twips, double(std::numeric_limits<qint16>::min()), double(std::numeric_limits<qint16>::max()));
    return textforms::intToText(textforms::toInt16(clamped).value_or(0));
}
} // namespace

void OrvaneFocus::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    storeGeometry();
    nightVision_.RestoreSystemColors();
    storeSettings();
    const bool motorOff = closeAdapter();
    store_.sync();
    // After the motor is off: the history's last second waits on the disk.
    historyFeed_.flush(2000);
    EndProcess(motorOff ? 0 : kExitMotorNotOff);
}

void OrvaneFocus::Display_Lost()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    storeSettings();
    closeAdapter();
    store_.sync();
}

void OrvaneFocus::storeGeometry()
{
    if (isMinimized())
        return;
    // All four are converted before any is stored.
    const QString top = geometryText(pixelsToTwips(pos().y(), this));
    const QString left = geometryText(pixelsToTwips(pos().x(), this));
    const QString outerHeight = geometryText(pixelsToTwips(height(), this) + kFrameHeightTwips);
    const QString outerWidth = geometryText(pixelsToTwips(width(), this) + kFrameWidthTwips);
    store_.write(keys::Top, top);
    store_.write(keys::Left, left);
    store_.write(keys::Height, outerHeight);
    store_.write(keys::Width, outerWidth);
}

void OrvaneFocus::storeSettings()
{
    using namespace textforms;
    const FormState &s = state_;
    store_.write(keys::PollTime, intToText(s.PollTime));
    storeSetpointTexts();
    store_.write(keys::GreenTol, singleToStoredText(s.GreenTol));
    store_.write(keys::YellowTol, singleToStoredText(s.YellowTol));
    store_.write(keys::Offset, singleToStoredText(s.Offset));
    store_.write(keys::DisplayOffset, intToText(checkValue(ui_.chkOffset)));
    store_.write(keys::NightVision, intToText(checkValue(ui_.chkNightVision)));
    store_.write(keys::HiSpeed, singleToStoredText(s.HiSpeed));
    store_.write(keys::LoSpeed, singleToStoredText(s.LoSpeed));
    store_.write(keys::HSBacklash, intToText(s.HSBacklash));
    store_.write(keys::LSBacklash, intToText(s.LSBacklash));
    store_.write(keys::Direction, flagToText(s.Direction));
    store_.write(keys::Calibrated, flagToText(s.Calibrated));
}

bool OrvaneFocus::closeAdapter()
{
    if (state_.ZelcorConnected == 0)
        return switchOffAfterFailedCommand();
    state_.ZelcorConnected = finalMotorOff();
    const bool motorOff = state_.ZelcorConnected != 0;
    state_.ZelcorConnected = zelcor_.Zelcor_LEDRed();
    zelcor_.Zelcor_Close();
    zelcor_.releaseLock();
    store_.write(keys::PulseTime, textforms::intToText(ui_.sldTime->value()));
    store_.write(keys::MotorSpeed, textforms::intToText(ui_.sldSpeed->value()));
    if (ui_.optFreq4x->isChecked())
        state_.pwmfreq = QStringLiteral("4x");
    else if (ui_.optFreq1x->isChecked())
        state_.pwmfreq = QStringLiteral("1x");
    else
        state_.pwmfreq = QStringLiteral("16x");
    store_.write(keys::PWMFreq, state_.pwmfreq);
    state_.ZelcorConnected = 0;
    return motorOff;
}

// A failed command marks the adapter not connected, but the motor may still be
// running (a start whose LED command failed, say). An adapter that answered an
// open during this run is switched off and closed all the same; the adapter's
// settings are not stored, as for any unconnected close.
bool OrvaneFocus::switchOffAfterFailedCommand()
{
    if (!zelcor_.isOpen()) {
        zelcor_.releaseLock();
        return true;
    }
    const bool motorOff = finalMotorOff() != 0;
    zelcor_.Zelcor_LEDRed();
    zelcor_.Zelcor_Close();
    zelcor_.releaseLock();
    return motorOff;
}

// The last off command of the run must not be lost to one failed call: it is
// tried again a few times, a few ms apart. When the adapter refuses every
// try, the user is told on standard error (there is no window any more) and
// the process ends with a failure status.
std::int16_t OrvaneFocus::finalMotorOff()
{
    // A calibration or go-to under way ends first: nothing may start the
    // motor again once it is off.
    zelcor_.endOperation();
    const std::int16_t result = zelcor_.lastOff();
    if (result == 0) {
        qCCritical(lcAdapter,
                   "The motor could not be switched off: the adapter refused %d off commands. "
                   "Switch the focuser's power off.",
                   1 + focuser::kLastOffRetries);
    }
    return result;
}
