#include "window/nightvision/NightVision.h"

#include "window/form/CheckValue.h"
#include "window/nightvision/SystemColors.h"

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

void NightVision::SaveSystemColors()
{
    // The buffer has room for every colour the library records.
    form_.state.SavedSystemColors.fill(0);
    systemcolors::SaveSystemColors(form_.state.SavedSystemColors);
}

void NightVision::SetNightColors()
{
    systemcolors::SetNightColors();
    form_.ui.picLogo[1]->raise();
    window_->setWindowIcon(form_.ui.DkIcon->windowIcon());
}

void NightVision::RestoreSystemColors()
{
    systemcolors::RestoreSystemColors(form_.state.SavedSystemColors);
    form_.ui.picLogo[0]->raise();
    window_->setWindowIcon(form_.ui.frmIcon->windowIcon());
}

void NightVision::chkNightVision_Click()
{
    // Only a tick means night; the grey state puts the day colours back.
    if (checkValue(form_.ui.chkNightVision) == 1)
        SetNightColors();
    else
        RestoreSystemColors();
}
