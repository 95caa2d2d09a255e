/*
 * Keeps three texts and shows the first non-empty one, in the order drag, motor run, designed
 * text, so clearing a higher one brings back the next.
 */
#include "window/form/StatusLine.h"

#include "window/form/Controls.h"

#include <QLabel>

void StatusLine::show(const QString &text)
{
    designed_ = text;
    refresh();
}

void StatusLine::showMotor(const QString &text)
{
    motor_ = text;
    refresh();
}

void StatusLine::showDrag(const QString &text)
{
    drag_ = text;
    refresh();
}

void StatusLine::refresh()
{
    const QString &text = !drag_.isEmpty() ? drag_ : !motor_.isEmpty() ? motor_ : designed_;
    ui_.lblStat->setText(text);
}
