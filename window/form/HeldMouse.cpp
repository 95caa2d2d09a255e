#include "window/form/HeldMouse.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {
class ReleaseAfterMessage : public QMouseEvent {
public:
    // Far outside the control, so a button does not take it for a click.
    explicit ReleaseAfterMessage(Qt::MouseButton button)
        : QMouseEvent(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6), button, Qt::NoButton,
                      Qt::NoModifier)
    {
    }
};

class PressWatch : public QObject {
public:
    using QObject::QObject;

    QPointer<QWidget> pressed;
    Qt::MouseButton button = Qt::NoButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The first control to see the press is the one under the pointer;
            // a parent it passes the press on to is not.
            if (!pressed && watched->isWidgetType()) {
                pressed = static_cast<QWidget *>(watched);
                button = static_cast<QMouseEvent *>(event)->button();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
                pressed = nullptr;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<PressWatch> &watch()
{
    static QPointer<PressWatch> instance;
    return instance;
}
} // namespace

void watchMousePresses()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (watch() || !app)
        return;
    watch() = new PressWatch(app);
    app->installEventFilter(watch());
}

void releaseHeldMouse()
{
    if (!watch() || !watch()->pressed)
        return;
    QCoreApplication::postEvent(watch()->pressed, new ReleaseAfterMessage(watch()->button));
    watch()->pressed = nullptr;
}

bool isReleaseAfterMessage(const QEvent *event)
{
    return dynamic_cast<const ReleaseAfterMessage *>(event) != nullptr;
}
