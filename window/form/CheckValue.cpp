/*
 * Maps Qt's check states to the stored 0/1/2 numbering and back.
 */
#include "window/form/CheckValue.h"

#include <QCheckBox>

int checkValue(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    // Unchecked reads as 0.
    default:
        return 0;
    }
}

bool setCheckValue(QCheckBox *box, int value)
{
    switch (value) {
    case 0:
        box->setCheckState(Qt::Unchecked);
        return true;
    case 1:
        box->setCheckState(Qt::Checked);
        return true;
    case 2:
        // Grey needs a tristate box, and the box stays tristate when it is later set to 0 or 1.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        return true;
    default:
        return false;
    }
}
