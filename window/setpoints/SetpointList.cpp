/*
 * Gives the setpoint selector its own accessibility interface. The first SetpointList constructor
 * installs a factory once. The factory hands Qt a SetpointListAccessible for objects whose class
 * name matches SetpointList. That interface reports the current entry as its value and exposes the
 * popup's list view as its single child. Its press and show-menu actions both toggle the popup.
 */
#include "window/setpoints/SetpointList.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A combo box to assistive technology, named by its accessible name. Like
// Qt's own: its one child is the list of entries, and it opens on request.
class SetpointListAccessible : public QAccessibleWidget {
public:
    explicit SetpointListAccessible(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }

    QAccessibleInterface *child(int index) const override
    {
        // Only index 0 exists; any other index has no child.
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded and collapsed are worked out from the popup view's visibility each time they
        // are asked for, so they cannot disagree.
        s.expanded = list()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    QString localizedActionDescription(const QString &actionName) const override
    {
        if (actionName == showMenuAction() || actionName == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return {};
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != showMenuAction() && actionName != pressAction())
            return;
        // Both actions toggle, so a second request while the popup is open closes it.
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // widget() is the combo box handed to the constructor, so this cast holds.
    QComboBox *list() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *setpointListInterface(const QString &className, QObject *object)
{
    // Returning nullptr for a non-matching class or a null object lets Qt fall back to its other
    // interfaces.
    if (className == QLatin1String(SetpointList::staticMetaObject.className()) && object)
        return new SetpointListAccessible(static_cast<SetpointList *>(object));
    return nullptr;
}

} // namespace

SetpointList::SetpointList(QWidget *parent) : QComboBox(parent)
{
    // The function-local static runs the lambda only on the first construction, so the factory is
    // installed once however many lists are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(setpointListInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setAccessibleName(QStringLiteral("Setpoint number"));
}
