/*
 * While a hold is watched, an event filter sits on the whole application. On the first event that
 * means the button's release will not arrive, the filter stops the watch and runs the stored
 * release callback once. start replaces any earlier watch. stop removes the filter and clears the
 * button, window and callback, so later events pass through with nothing done.
 */
#include "window/motor/LostReleaseWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

void LostReleaseWatch::start(QWidget *button, QWidget *window, Release release)
{
    // An earlier watch's callback is dropped here without being run.
    stop();
    button_ = button;
    window_ = window;
    release_ = std::move(release);
    // Only while a button is held: the popup and the stray pointer move can
    // show up on any object of the application.
    QCoreApplication::instance()->installEventFilter(this);
}

void LostReleaseWatch::stop()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    button_ = nullptr;
    window_ = nullptr;
    release_ = nullptr;
}

bool LostReleaseWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (isWatching() && isLoss(watched, event)) {
        // The callback is moved out and the watch stopped before it runs, so a handler that
        // restarts the watch or raises further events cannot fire it a second time.
        const Release release = std::move(release_);
        stop();
        if (release)
            release();
    }
    // No event is swallowed: the watched objects still handle everything.
    return QObject::eventFilter(watched, event);
}

bool LostReleaseWatch::isLoss(QObject *watched, QEvent *event) const
{
    if (watched == window_.data() && isWindowLoss(event))
        return true;
    if (watched == button_.data() && isButtonLoss(event))
        return true;
    return isPopupShown(watched, event) || isMoveWithNoButton(event);
}

bool LostReleaseWatch::isWindowLoss(QEvent *event) const
{
    switch (event->type()) {
    case QEvent::WindowDeactivate: // focus went to another window
    case QEvent::WindowBlocked:    // a modal dialog now takes the mouse
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        return true;
    case QEvent::WindowStateChange:
        // Only a state change that leaves the window minimised counts; maximising or restoring
        // keeps the hold.
        return window_->isMinimized();
    default:
        return false;
    }
}

bool LostReleaseWatch::isButtonLoss(QEvent *event) const
{
    switch (event->type()) {
    case QEvent::Hide: // its tab was switched away: the release goes elsewhere
    case QEvent::FocusOut:
    case QEvent::UngrabMouse:
        return true;
    case QEvent::EnabledChange:
        return !button_->isEnabled();
    default:
        return false;
    }
}

bool LostReleaseWatch::isPopupShown(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(watched);
    return widget->isWindow() && widget->windowType() == Qt::Popup;
}

bool LostReleaseWatch::isMoveWithNoButton(QEvent *event)
{
    return event->type() == QEvent::MouseMove && static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton;
}
