// Every message box of the program goes through showMessage: modal, one OK
// button, no icon. Tests install a sink of their own to see text and title.
#pragma once

#include <QString>

#include <functional>

inline const QString kAppTitle = QStringLiteral("Nelvaris");
inline const QString kNelvarTitle = QStringLiteral("Nelvar");

void showMessage(const QString &text, const QString &title = kAppTitle);

using MessageSink = std::function<void(const QString &text, const QString &title)>;
// Replaces where messages go and returns the previous sink; an empty sink
// restores the real message box.
MessageSink setMessageSink(MessageSink sink);
