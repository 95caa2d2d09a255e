// Low-level widget events the handlers need and Qt has no signal for: mouse
// press and release with any button, and the keyboard focus moving from the
// widget to another control of its window.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class EventHooks : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    static void onMouseDown(QWidget *widget, Handler handler);
    static void onMouseUp(QWidget *widget, Handler handler);
    static void onLostFocus(QWidget *widget, Handler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EventHooks(QWidget *widget);
    static EventHooks *hooksOf(QWidget *widget);

    Handler mouseDown_;
    Handler mouseUp_;
    Handler lostFocus_;
};
