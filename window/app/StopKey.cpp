#include "window/app/StopKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

StopKey::StopKey(QWidget *window, std::function<void()> stop) : QObject(window), window_(window), stop_(std::move(stop))
{
    // On the application, not the window: a control that takes Escape for
    // itself would otherwise keep it from the stop.
    qApp->installEventFilter(this);
}

bool StopKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat())
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window_)
        return false;
    stop_();
    return true;
}
