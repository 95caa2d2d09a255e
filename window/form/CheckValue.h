// Check boxes hold 0 (unchecked), 1 (checked) or 2 (grey), the values that
// the settings store keeps; Qt numbers its states differently.
#pragma once

class QCheckBox;

int checkValue(const QCheckBox *box);
// Refuses (returns false, box unchanged) any value other than 0, 1 or 2.
bool setCheckValue(QCheckBox *box, int value);
