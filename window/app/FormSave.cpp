// Saving while the window runs. The Unload step stores every setting; a crash,
// a kill or a power cut before it would lose the night's setpoints, so the
// keys from which the next start rebuilds them are saved as soon as they
// change.
#include "window/app/OrvaneFocus.h"

#include "window/form/CheckValue.h"
#include "window/settings/Keys.h"
#include "window/settings/SettingsStore.h"
#include "window/settings/TextForms.h"

#include <QCheckBox>
#include <QPushButton>

// Connected after the handlers, so each save follows its handler, and after
// the Load step, whose own setting of the controls has nothing new to save.
void OrvaneFocus::connectSetpointSaving()
{
    for (QPushButton *button : {ui_.cmdSetSP, ui_.cmdAddSP, ui_.cmdClearSP, ui_.cmdZero})
        connect(button, &QPushButton::clicked, this, [this] { saveSetpoints(); });
    connect(ui_.chkOffset, &QCheckBox::stateChanged, this, [this] { saveSetpoints(); });
    connect(ui_.chkShowPositioning, &QCheckBox::stateChanged, this, [this] {
        store_.write(keys::ShowPositioning, textforms::intToText(checkValue(ui_.chkShowPositioning)));
        store_.sync();
    });
    positioning_.modelChanged = [this] { saveCalibration(); };
}

// The calibration, in the design's terms and the core's, as soon as an
// operation has measured or refined it: a restart needs no new calibration.
void OrvaneFocus::saveCalibration()
{
    using namespace textforms;
    const FormState &s = state_;
    store_.write(keys::HiSpeed, singleToStoredText(s.HiSpeed));
    store_.write(keys::LoSpeed, singleToStoredText(s.LoSpeed));
    store_.write(keys::HSBacklash, intToText(s.HSBacklash));
    store_.write(keys::LSBacklash, intToText(s.LSBacklash));
    store_.write(keys::Calibrated, flagToText(s.Calibrated));
    store_.write(keys::MotionModel, positioning_.modelTexts().join(keys::kModelSeparator));
    store_.sync();
}

// Every setpoint's text and note, the local zero and the offset display: the
// texts are relative to the zero while the display is on, so they are only
// right together. One save writes them all at once (QSettings replaces the
// file by renaming a complete new one over it).
void OrvaneFocus::saveSetpoints()
{
    storeSetpointTexts();
    store_.write(keys::Offset, textforms::singleToStoredText(state_.Offset));
    store_.write(keys::DisplayOffset, textforms::intToText(checkValue(ui_.chkOffset)));
    store_.sync();
}

void OrvaneFocus::storeSetpointTexts()
{
    for (int n = 1; n <= kSetpointCount; ++n) {
        store_.write(keys::setpoint(n), setpoints_.textToStore(n));
        store_.write(keys::note(n), state_.SetpointNote[n]);
    }
}
