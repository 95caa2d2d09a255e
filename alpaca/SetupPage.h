// The setup pages: /setup lists the devices, /setup/v1/focuser/0/setup shows
// the focuser as it is (connection, position and the micrometer's own
// reading, whether it moves; kept up to date while the page is open) and its
// settings in a form (the adapter library read-only), and takes a changed
// form back (POST), keeping what it was given.
#pragma once

#include "alpaca/FocuserDevice.h"
#include "alpaca/Parameters.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace alpaca {

// What the form shows besides the kept settings.
struct SetupView {
    QString news; // a line above the form
    // A refused form: its values are shown again as they were typed, and the
    // field at fault (its name in the form) says what is wrong with it.
    std::optional<Parameters> typed;
    QString faultyField;
    QString fault;
    // Fields the server adds to the form, sent back with it (name, value).
    QList<QPair<QString, QString>> hiddenFields;
};

// What is wrong with a posted form: the field's name and a sentence; an
// empty field when the form was taken. Taken values may still not have been
// written (`unsaved` says why) or not yet (`pending`).
struct SetupProblem {
    QString field;
    QString text;
    QString unsaved;
    bool pending = false;

    bool kept() const { return field.isEmpty(); }
};

QByteArray setupIndexPage();
QByteArray setupFormPage(FocuserDevice &device, const SetupView &view = {});
// Takes the form's values: kept, or what is wrong with them (nothing is
// kept then).
SetupProblem applySetupForm(FocuserDevice &device, const Parameters &form);

// A posted form taken or refused, and the page that answers it: HTTP 200
// with the kept values, or 400 with what was typed and the field at fault.
struct SetupAnswer {
    int status = 200;
    QByteArray page;
};
SetupAnswer takeSetupForm(FocuserDevice &device, const Parameters &form, SetupView view = {});

} // namespace alpaca
