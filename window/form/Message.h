// Every message box of the program goes through showMessage: modal, one OK
// button, no icon. Tests install a sink of their own to see text and title.
#pragma once

#include <QString>

#include <functional>

inline const QString kAppTitle = QStringLiteral("Nelvaris");
inline const QString kNelvarTitle = QStringLiteral("Nelvar");

void showMessage(const QString &text, const QString &title = kAppTitle);
// A message box that offers one thing to do besides going on without it:
// true when the user chose `accept`, false for `decline` (and for a closed
// box). A sink sees it as a message, and the answer is the scripted one.
bool askMessage(const QString &text, const QString &accept, const QString &decline, const QString &title = kAppTitle);

using MessageSink = std::function<void(const QString &text, const QString &title)>;
// Replaces where messages go and returns the previous sink; an empty sink
// restores the real message box.
MessageSink setMessageSink(MessageSink sink);
// What askMessage answers while a sink is installed (false until set).
void setScriptedAnswer(bool accept);
