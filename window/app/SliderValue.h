// A slider whose value can be read while and after it is set: its tooltip
// (the designed one) ends with the value, and while it is dragged the status
// line shows the value too.
#pragma once

#include <QString>

#include <functional>

class QSlider;
class StatusLine;

// `describe` gives the value as a person reads it ("124 ms"); `name` names
// it on the status line ("Pulse Time").
void showSliderValue(QSlider *slider, const QString &name, std::function<QString(int)> describe, StatusLine &status);
