#include "form/Message.h"

#include "form/HeldMouse.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageSink &currentSink()
{
    static MessageSink sink;
    return sink;
}

void showMessageBox(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}
} // namespace

void showMessage(const QString &text, const QString &title)
{
    if (currentSink())
        currentSink()(text, title);
    else
        showMessageBox(text, title);
    // The box took the mouse: a control pressed when it came up never sees
    // its release.
    releaseHeldMouse();
}

MessageSink setMessageSink(MessageSink sink)
{
    MessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
