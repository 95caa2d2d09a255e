/*
 * Restores the day look by raising the first logo picture and taking the window icon from frmIcon.
 */
#include "nightvision/NightVision.h"

#include <QLabel>
#include <QWidget>

void NightVision::SaveSystemColors() {}
void NightVision::SetNightColors() {}

void NightVision::RestoreSystemColors()
{
    form_.ui.picLogo[0]->raise();
    window_->setWindowIcon(form_.ui.frmIcon->windowIcon());
}

void NightVision::chkNightVision_Click() {}
