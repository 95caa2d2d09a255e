// One window per user and settings file. The first copy holds a lock file
// and listens on a local socket beside it, both in the user's runtime
// folder (made for the user alone where it is missing: without
// XDG_RUNTIME_DIR, the program's state folder) and named after the settings
// file.
// A later copy asks the first over the socket to come to the front, and
// ends without a window, a dialog or a settings write.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

class SingleInstance : public QObject {
public:
    enum class Claim {
        First,       // no other copy: this one goes on (and now answers later ones)
        RaisedOther, // the running copy came to the front: end quietly
        OtherSilent, // a copy runs but did not answer within the time
    };

    explicit SingleInstance(const QString &settingsFile, QObject *parent = nullptr);

    // Decides which copy this is; waits up to `answerMs` for a running copy.
    Claim claim(int answerMs = 2000);
    // The running copy's process id (0 when unknown), after OtherSilent.
    qint64 otherProcess() const { return otherProcess_; }

    // The first copy's answer to a later one: brings the window forward.
    std::function<void()> onRaise;

    // The socket's path for this settings file in the current environment.
    static QString socketPath(const QString &settingsFile);

private:
    bool askRunningCopy(int answerMs);
    void listen();
    void answer(QLocalSocket *socket);

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
    qint64 otherProcess_ = 0;
};
