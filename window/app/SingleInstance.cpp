#include "window/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "nelvaris.instance", QtInfoMsg)

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");
// A peer that says more than this, or takes longer, is cut off.
constexpr qint64 kMostRequestBytes = 64;
constexpr int kPeerDeadlineMs = 2000;
// Between a first copy's lock and its socket lie a few milliseconds.
constexpr int kConnectRetryMs = 50;

QString environmentFolder(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // Relative paths are ignored, as the XDG base directories say.
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

// The user's runtime folder, else the program's state folder: the user's
// own either way, never a shared one.
QString runtimeFolder()
{
    if (const QString runtime = environmentFolder("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        return runtime;
    QString state = environmentFolder("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/nelvaris");
}

// Made for the user alone when missing, as a runtime folder is.
void makePrivateFolder(const QString &folder)
{
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
}
} // namespace

QString SingleInstance::socketPath(const QString &settingsFile)
{
    // Per settings file: two copies on different settings (as tests run
    // them) are two different programs to each other.
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath()).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(runtimeFolder()).filePath(QStringLiteral("nelvaris-window-%1.socket").arg(QString::fromLatin1(key)));
}

SingleInstance::SingleInstance(const QString &settingsFile, QObject *parent)
    : QObject(parent), socketPath_(socketPath(settingsFile)), lock_(socketPath_ + QStringLiteral(".lock"))
{
    // Only a lock whose holder has ended is stale, however old it is.
    lock_.setStaleLockTime(0);
}

SingleInstance::Claim SingleInstance::claim(int answerMs)
{
    makePrivateFolder(runtimeFolder());
    if (lock_.tryLock(0)) {
        listen();
        return Claim::First;
    }
    // A folder where no lock can be made must not keep the program from
    // running: it runs without the rule.
    if (lock_.error() != QLockFile::LockFailedError) {
        qCWarning(lcInstance) << "cannot make the single-copy lock" << lock_.fileName();
        return Claim::First;
    }
    if (askRunningCopy(answerMs))
        return Claim::RaisedOther;
    QString host, application;
    lock_.getLockInfo(&otherProcess_, &host, &application);
    return Claim::OtherSilent;
}

bool SingleInstance::askRunningCopy(int answerMs)
{
    const QDeadlineTimer deadline(answerMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kConnectRetryMs);
    }
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && reply.size() < kMostRequestBytes) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        reply += socket.read(kMostRequestBytes - reply.size());
    }
    return reply == kRaised;
}

void SingleInstance::listen()
{
    // A socket file left by a copy that crashed: its lock was stale.
    QLocalServer::removeServer(socketPath_);
    // Only this user may connect (the runtime folder is private too).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        qCWarning(lcInstance) << "cannot listen for later copies:" << server_.errorString();
        return;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection())
            answer(socket);
    });
}

void SingleInstance::answer(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never finishes its request is cut off.
    QTimer::singleShot(kPeerDeadlineMs, socket, [socket] { socket->abort(); });
    const auto handle = [this, socket] {
        if (socket->bytesAvailable() > kMostRequestBytes) {
            socket->abort();
            return;
        }
        if (!socket->canReadLine())
            return;
        // The one request there is; it can do nothing but raise the window.
        if (socket->readLine(kMostRequestBytes + 1) == kRaise) {
            qCDebug(lcInstance) << "a later copy asked for the window";
            if (onRaise)
                onRaise();
            socket->write(kRaised);
            socket->flush();
        }
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, socket, handle);
    if (socket->bytesAvailable() > 0)
        handle();
}
