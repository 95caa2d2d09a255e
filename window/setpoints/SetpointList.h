// The setpoint selector: a fixed list of the setpoint numbers 1 to 10.
//
// Screen readers know it by its name, "Setpoint number", and read the
// selected number as its value. Qt's own accessibility interface for a combo
// box names it after its current entry on Linux ("1" ... "10"), where a
// visible label would be expected to name it; this list has no such label.
#pragma once

#include <QComboBox>

class SetpointList : public QComboBox {
    Q_OBJECT
public:
    explicit SetpointList(QWidget *parent);
};
