// Every message box of the program goes through showMessage: modal, one OK
// button, no icon. Tests install a sink of their own to see text and title.
#pragma once

#include <QString>

#include <functional>

inline const QString kAppTitle = QStringLiteral("Nelvaris");
inline const QString kNelvarTitle = QStringLiteral("Nelvar");

void showMessage(const QString &text, const QString &title = kAppTitle);
// A message box whose OK stays the default (Enter and Escape dismiss it, as
// any message), with one more thing to do on a second button: true only when
// the user chose `offer`. A sink sees it as a message, and the answer is the
// scripted one.
bool offerMessage(const QString &text, const QString &offer, const QString &title = kAppTitle);

using MessageSink = std::function<void(const QString &text, const QString &title)>;
// Replaces where messages go and returns the previous sink; an empty sink
// restores the real message box.
MessageSink setMessageSink(MessageSink sink);
// What offerMessage answers while a sink is installed (false until set).
void setScriptedAnswer(bool accept);
