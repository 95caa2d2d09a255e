// The status line lblStat. Its designed texts (the readout's and the
// adapter's state) are shown through show(); while the motor runs, or a
// slider is dragged, the line says that instead, and the latest designed
// text comes back when it ends.
#pragma once

#include <QString>

struct Controls;

class StatusLine {
public:
    explicit StatusLine(Controls &ui) : ui_(ui) {}

    // A designed status text.
    void show(const QString &text);
    // The motor's run while it lasts ("Motor: forward, full speed"); an
    // empty text when it has stopped.
    void showMotor(const QString &text);
    // A value being set by dragging ("Motor Speed: 200 of 255"); empty when
    // the drag ends. It goes before the motor's run while it lasts.
    void showDrag(const QString &text);

private:
    void refresh();

    Controls &ui_;
    QString designed_;
    QString motor_;
    QString drag_;
};
