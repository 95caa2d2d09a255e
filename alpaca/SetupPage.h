// The setup pages: /setup lists the devices, /setup/v1/focuser/0/setup shows
// the focuser's settings in a form (the adapter library read-only) and takes
// a changed form back (POST), keeping what it was given.
#pragma once

#include "alpaca/FocuserDevice.h"
#include "alpaca/Parameters.h"

#include <QByteArray>
#include <QString>

namespace alpaca {

QByteArray setupIndexPage();
// The form with the settings as they are now, and a line of news above it.
// `formToken` goes in a hidden field: the server keeps only a form that
// carries it back, so no other site's page can post one.
QByteArray setupFormPage(const FocuserDevice &device, const QString &formToken, const QString &news = {});
// Takes the form's values: empty when kept, else what is wrong with them
// (nothing is kept then).
QString applySetupForm(FocuserDevice &device, const Parameters &form);

} // namespace alpaca
