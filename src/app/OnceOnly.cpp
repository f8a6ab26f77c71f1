/*
 * Decides through a lock file whether this process is the first, and uses a local socket just to
 * pass a wake-up message to the one that is. The lock is settled first: the winner opens the
 * socket, the loser writes to it and leaves. Lock, server and handler live in one shared guard
 * object, which the socket's callbacks consult when a message comes in.
 */
#include "app/OnceOnly.h"

#include "platform/shell/uFolders.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <memory>

namespace {

struct TInstanceGuard
{
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void()> onActivate;
};

TInstanceGuard& guard()
{
    static TInstanceGuard g;
    return g;
}

const QByteArray kActivate = QByteArrayLiteral("activate\n");

void listen(const QString& socketPath)
{
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind by a crashed run is stale.
    QLocalServer::removeServer(socketPath);
    // Without a server the lock still keeps later starts out; their knocks just go unanswered.
    if (!server->listen(socketPath))
        return;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw] {
        while (QLocalSocket* socket = raw->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains(kActivate.trimmed()))
                    return;
                // Looked up at the moment of the knock, so a handler set or cleared after
                // listening began takes effect.
                if (guard().onActivate)
                    guard().onActivate();
            });
        }
    });
    guard().server = std::move(server);
}

// Runs in the second process and waits at most about five seconds in all (2000 + 2000 + 1000 ms),
// so a hung first instance can't hold it up for good.
void knock(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000))
        return;
    socket.write(kActivate);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace

QString InstanceGuardName(const QString& title)
{
    return QString(title).replace(QLatin1Char(' '), QLatin1Char('_'));
}

bool IsAnotherInstanceRunning(const QString& title)
{
    TInstanceGuard& g = guard();
    if (g.lock)
        return false; // this process already holds the guard

    const QString folder = GetRuntimeFolder();
    if (!EnsureFolderExists(folder))
        return false;
    const QString name = InstanceGuardName(title);
    const QString lockPath = QDir(folder).filePath(name + ".lock");
    const QString socketPath = QDir(folder).filePath(name + ".socket");

    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // only a dead owner makes the lock stale, never its age
    // With a timeout of 0 the try returns at once instead of waiting for the owner.
    if (lock->tryLock(0)) {
        g.lock = std::move(lock);
        listen(socketPath);
        return false;
    }
    // Other errors, such as a folder that can't be written, don't prove that someone holds the
    // lock.
    if (lock->error() != QLockFile::LockFailedError)
        return false;
    knock(socketPath);
    return true;
}

void SetActivationHandler(std::function<void()> handler)
{
    guard().onActivate = std::move(handler);
}

void ReleaseInstanceGuard()
{
    TInstanceGuard& g = guard();
    // The server goes before the lock. The other way round, a new instance could take the lock and
    // open its own socket while this one is still closing the same path.
    if (g.server) {
        g.server->close();
        g.server.reset();
    }
    if (g.lock) {
        g.lock->unlock();
        g.lock.reset();
    }
}
