// The keyboard's stop: Escape, pressed anywhere in the main window, whatever
// tab is in front and whatever control has the focus, runs `stop`. Other
// windows (a message box, an open drop-down list) keep their own Escape.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

class StopKey : public QObject {
public:
    // Watches every key press of the application for `window`'s Escape.
    StopKey(QWidget *window, std::function<void()> stop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    std::function<void()> stop_;
};
