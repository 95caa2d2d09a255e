// The real nelvaris-alpaca, started as a user starts it, on 127.0.0.1 at
// ports the system picks, against the simulated focuser with a scratch
// settings folder, adapter lock folder, simulator state and call log of its
// own; and an HTTP client that speaks the Alpaca API to it.
#pragma once

#include "support/ChildProcess.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace httplib {
class Client;
}

// What came back: the HTTP status, the body, and the body as JSON when it
// is a JSON object.
struct Reply {
    int status = 0; // 0: no answer at all
    QByteArray body;
    QJsonObject json;

    int errorNumber() const { return json.value(QStringLiteral("ErrorNumber")).toInt(-1); }
    QJsonValue value() const { return json.value(QStringLiteral("Value")); }
};

class ServerProcess {
public:
    explicit ServerProcess(const QStringList &extraArguments = {});
    ~ServerProcess();

    // Starts the server (again, once it has ended: the scratch folder, and
    // so the settings and the simulator's log, stay); true once it has told
    // its ports. `inChild` runs in the child before the server does (a
    // limit of its own, say).
    bool start(const std::function<void()> &inChild = {});
    QProcess &process() { return child_.process(); }
    int port() const { return port_; }
    int discoveryPort() const { return discoveryPort_; }
    bool waitForExit(int timeoutMs = 5000);
    // Standard error kept for errorOutput() rather than passed on; before
    // start().
    void keepErrors() { process().setProcessChannelMode(QProcess::SeparateChannels); }
    QByteArray errorOutput() { return errors_ += process().readAllStandardError(); }
    // An environment variable for the next start ("ZELCOR_SIM_CRASH_SIGNAL").
    void setEnvironment(const QString &name, const QString &value);

    // Any request: GET's parameters go in the query string, the others' in a
    // form body.
    Reply request(const QByteArray &method, const QString &path, const QString &parameters = {});
    Reply get(const QString &member, const QString &query = {});
    Reply put(const QString &member, const QString &form = {});
    // The setup page's form posted as the page itself posts it: with the
    // token the page carries.
    Reply postSetupForm(const QString &form);
    QString formToken();

    // PUT connected=true, answered without error.
    bool connect();
    // Starts, connects and makes a first move of 200 steps up, which
    // calibrates: the moves after it never need to. Where the focuser stood
    // before that move; nothing when any of it failed.
    std::optional<int> startCalibrated();
    // The position now (PUT move then waits for IsMoving False, polling).
    std::optional<int> position();
    // Moves to `steps`; the position where it ended, nothing when the move
    // was refused or never ended within timeoutMs.
    std::optional<int> moveTo(int steps, int timeoutMs = 20000);
    // Polls IsMoving until False; false when it stayed True.
    bool waitUntilStill(int timeoutMs = 20000, int pollMs = 20);

    QString simLogPath() const { return child_.simLogPath(); }
    QList<SimCall> simCalls() const { return child_.simCalls(); }
    // Waits until the simulator's log shows the motor running, up to
    // timeoutMs; from `fromByte` of the log on (its simLogSize() before the
    // move), so that a long log's beginning is not read while the test times
    // the motor.
    bool waitForMotorOn(int timeoutMs = 5000, qint64 fromByte = 0) const
    {
        return child_.waitForMotorOn(timeoutMs, fromByte);
    }
    qint64 simLogSize() const { return child_.simLogSize(); }
    // The motor commands (on, off, direction) in the log so far.
    int motorCommandCount() const;
    QString settingsPath() const { return child_.filePath(QStringLiteral("config/nelvaris-alpaca/server.ini")); }

private:
    ChildProcess child_{ChildProcess::Ending::Terminate};
    QStringList extraArguments_;
    int port_ = 0;
    int discoveryPort_ = 0;
    std::unique_ptr<httplib::Client> client_;
    int transaction_ = 0;
    QByteArray errors_;
};
