#include "window/app/EventHooks.h"

#include "window/form/HeldMouse.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace {
// The keyboard goes to another control of the same window (Tab, Shift+Tab, a
// click, a shortcut), as against a popup or menu opening over the control,
// which hands the keyboard back when it closes, or the window losing the
// keyboard to another one.
bool movesWithinWindow(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::ActiveWindowFocusReason:
        return false;
    default:
        return true;
    }
}
} // namespace

EventHooks::EventHooks(QWidget *widget) : QObject(widget)
{
    widget->installEventFilter(this);
}

EventHooks *EventHooks::hooksOf(QWidget *widget)
{
    if (auto *hooks = widget->findChild<EventHooks *>(QString(), Qt::FindDirectChildrenOnly))
        return hooks;
    return new EventHooks(widget);
}

void EventHooks::onMouseDown(QWidget *widget, Handler handler)
{
    hooksOf(widget)->mouseDown_ = std::move(handler);
}

void EventHooks::onMouseUp(QWidget *widget, Handler handler)
{
    hooksOf(widget)->mouseUp_ = std::move(handler);
}

void EventHooks::onLostFocus(QWidget *widget, Handler handler)
{
    hooksOf(widget)->lostFocus_ = std::move(handler);
}

bool EventHooks::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouseDown_)
            mouseDown_();
        break;
    case QEvent::MouseButtonRelease:
        // A press that a message box interrupted is ended for the control's
        // sake; it is not the user letting go.
        if (mouseUp_ && !isReleaseAfterMessage(event))
            mouseUp_();
        break;
    case QEvent::FocusOut:
        if (lostFocus_ && movesWithinWindow(static_cast<QFocusEvent *>(event)->reason()))
            lostFocus_();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
