// Watches a hold button while the mouse holds it down, for the ways its
// release can go astray: the window is deactivated, blocked by a modal
// dialog, hidden or minimised; the button is hidden or loses the focus; the
// mouse grab goes to a popup or is lost; or the pointer moves with no button
// held, so the release happened where nobody saw it. Any of these runs the
// button's release handler once, so a held motor never runs on unseen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class LostReleaseWatch : public QObject {
    Q_OBJECT
public:
    using Release = std::function<void()>;

    // Starts watching `button` (inside `window`); a watch already running is
    // replaced. `release` runs when the release is taken for lost.
    void start(QWidget *button, QWidget *window, Release release);
    // Stops watching; the release that did arrive needs nothing more.
    void stop();
    bool isWatching() const { return button_ != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isLoss(QObject *watched, QEvent *event) const;
    bool isWindowLoss(QEvent *event) const;
    bool isButtonLoss(QEvent *event) const;
    static bool isPopupShown(QObject *watched, QEvent *event);
    static bool isMoveWithNoButton(QEvent *event);

    QPointer<QWidget> button_;
    QPointer<QWidget> window_;
    Release release_;
};
