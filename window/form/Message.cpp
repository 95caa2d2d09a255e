/*
 * Sends every message either to an installed sink or to a modal box with one OK button, and
 * afterwards releases any mouse press the box left hanging. offerMessage adds a second button and,
 * while a sink is installed, returns the scripted answer instead of asking.
 */
#include "window/form/Message.h"

#include "window/form/HeldMouse.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Built on first use. An empty std::function tests false, which is how the real box is chosen.
MessageSink &currentSink()
{
    static MessageSink sink;
    return sink;
}

bool &scriptedAnswer()
{
    static bool answer = false;
    return answer;
}

void showMessageBox(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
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

bool offerMessage(const QString &text, const QString &offer, const QString &title)
{
    bool accepted = false;
    if (currentSink()) {
        currentSink()(text, title);
        accepted = scriptedAnswer();
    } else {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QApplication::activeWindow());
        QPushButton *other = box.addButton(offer, QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        // Enter and Escape both end on OK, so only a click on the extra button counts as accepted.
        accepted = box.clickedButton() == other;
    }
    releaseHeldMouse();
    return accepted;
}

void setScriptedAnswer(bool accept)
{
    scriptedAnswer() = accept;
}

MessageSink setMessageSink(MessageSink sink)
{
    // The moved-from sink is replaced at once, so no caller ever sees it in its unspecified state.
    MessageSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
