// The Unload step of the main window. The motor is switched off first;
// nothing on the way, not even a failure to write the settings, keeps the
// adapter from being closed. The one close refused is the first one while
// the adapter refuses the motor's off (keepOpenWhileOffRefused).
#include "window/app/OrvaneFocus.h"

#include "adapter/AdapterLog.h"
#include "window/app/Layout.h"
#include "window/app/ProcessEnd.h"
#include "window/app/Twips.h"
#include "window/form/CheckValue.h"
#include "window/form/Message.h"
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

bool OrvaneFocus::Form_Unload()
{
    if (unloaded_)
        return true;
    // The motor first: nothing stored on the way may hold it.
    const std::optional<std::int16_t> off = closingOff();
    const bool motorOff = off.value_or(1) != 0;
    if (!motorOff && keepOpenWhileOffRefused()) {
        state_.ZelcorConnected = 0; // as after any failed command
        return false;
    }
    unloaded_ = true;
    storeGeometry();
    nightVision_.RestoreSystemColors();
    storeSettings();
    closeAdapter(off);
    store_.sync();
    // After the motor is off: the history's last second waits on the disk.
    historyFeed_.flush(2000);
    EndProcess(motorOff ? 0 : kExitMotorNotOff);
    return true;
}

void OrvaneFocus::closeForEnding()
{
    ending_ = true;
    close();
}

void OrvaneFocus::Display_Lost()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    storeSettings();
    closeAdapter(closingOff());
    store_.sync();
}

// The one close that is refused, and only once: the adapter refused every
// off while the motor ran, and the window, while it stays, keeps sending it
// (the core retries every few ms). A second close ends all the same, as the
// focuser's power may be off by then, and so does any ending (a signal, the
// display lost).
bool OrvaneFocus::keepOpenWhileOffRefused()
{
    if (ending_ || offRefusalTold_ || !zelcor_.offRefused())
        return false;
    offRefusalTold_ = true;
    showMessage(QStringLiteral("The motor could not be switched off: the adapter refused every off command. "
                               "Nelvaris stays open and keeps sending it. Switch the focuser's power off, then "
                               "close Nelvaris again."));
    return true;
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

// A failed command marks the adapter not connected, but the motor may still be
// running (a start whose LED command failed, say). An adapter that answered an
// open during this run gets the last off all the same; nothing when none did.
std::optional<std::int16_t> OrvaneFocus::closingOff()
{
    if (state_.ZelcorConnected == 0 && !zelcor_.isOpen())
        return std::nullopt;
    return finalMotorOff();
}

// After the last off (`off`, from closingOff()): LED red and the adapter
// closed. Without a connection the adapter's settings are not stored, as
// for any unconnected close.
void OrvaneFocus::closeAdapter(std::optional<std::int16_t> off)
{
    if (state_.ZelcorConnected == 0) {
        if (off) {
            zelcor_.Zelcor_LEDRed();
            zelcor_.Zelcor_Close();
        }
        zelcor_.releaseLock();
        return;
    }
    state_.ZelcorConnected = off.value_or(0);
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
}

// The last off command of the run must not be lost to one failed call: it is
// tried again a few times, a few ms apart. When the adapter refuses every
// try, it is said on standard error too, for a close that cannot wait (a
// signal, the display lost), and such a close ends with a failure status.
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
