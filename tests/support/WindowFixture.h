// A main window under test: scripted adapter, settings in a scratch INI file,
// message boxes and the end of the process captured instead of shown.
#pragma once

#include "adapter/ZelcorBinding.h"
#include "support/FakeZelcor.h"
#include "window/app/OrvaneFocus.h"
#include "window/settings/SettingsStore.h"

#include <QPair>
#include <QTemporaryDir>

#include <memory>

class WindowFixture {
public:
    using Message = QPair<QString, QString>; // text, title

    // Resets the fake adapter and starts from an empty settings file.
    WindowFixture();
    ~WindowFixture();

    FakeZelcor &fake() { return FakeZelcor::instance(); }
    QString iniPath() const;

    // Writes a value into the settings file before the window opens.
    void preset(const QString &key, const QString &text);
    // What the settings file holds now (group User), or `missing`.
    QString stored(const QString &key, const QString &missing = QStringLiteral("<absent>")) const;
    QStringList storedKeys() const;

    // Creates the window (running its Load step) with the fake adapter.
    OrvaneFocus &open();
    // Creates the window against an adapter binding of the caller's.
    OrvaneFocus &open(ZelcorBinding &binding);
    // Opens the window with the fake adapter, shows it and waits until it is
    // on screen, then clears the fake's calls, so that a test sees only what
    // its own steps send. False when the window never showed.
    [[nodiscard]] bool openShown();
    // A restart: the window (whose Unload step the caller has run, e.g. with
    // close()) goes away and a new one opens with the fake adapter on the
    // same settings file. The fake's scripts and calls are kept.
    OrvaneFocus &reopen();
    // The same on this adapter.
    OrvaneFocus &reopen(ZelcorBinding &binding);
    OrvaneFocus &window() { return *window_; }
    // Runs the Unload step as the close button does; the window stays alive.
    void close();
    bool processEnded() const { return ended_; }
    // The status the process would have ended with.
    int exitStatus() const { return exitStatus_; }

    QList<Message> messages() const { return messages_; }
    QStringList messageTexts() const;
    void clearMessages() { messages_.clear(); }

    SettingsStore &store() { return *store_; }
    FormState &state() { return window_->state(); }
    Controls &ui() { return window_->controls(); }

private:
    QTemporaryDir dir_;
    QByteArray stateHome_; // the environment's, given back at the end
    std::unique_ptr<ZelcorBinding> binding_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<OrvaneFocus> window_;
    QList<Message> messages_;
    bool ended_ = false;
    int exitStatus_ = -1;
};
