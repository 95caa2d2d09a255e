/*
 * Builds two auto-repeating arrow buttons that never take the focus, so a click leaves it where it
 * was, and passes their clicks on as UpClick and DownClick.
 */
#include "window/app/UpDown.h"

#include <QToolButton>

UpDown::UpDown(const QString &accessibleSubject, QWidget *parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAccessibleName(accessibleSubject + QStringLiteral(" up"));
    down_->setAccessibleName(accessibleSubject + QStringLiteral(" down"));
    for (QToolButton *arrow : {up_, down_}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, &UpDown::UpClick);
    connect(down_, &QToolButton::clicked, this, &UpDown::DownClick);
}

void UpDown::resizeEvent(QResizeEvent *)
{
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 21 gives 10 above and 11 below.
    down_->setGeometry(0, half, width(), height() - half);
}
