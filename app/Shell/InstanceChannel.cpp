/*
 * Holds both ends of the talk between two starts of the application. The listening side takes a
 * connection, checks its user, reads one line, answers and then calls the matching handler. The
 * sending side blocks through connect, write and read until it has the answer or a wait runs out.
 * Both must derive the path from the same state folder to meet.
 */
#include "Shell/InstanceChannel.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A peer of another user is never heard, whatever the socket's mode.
bool sameUser(const QLocalSocket *socket)
{
    // The kernel supplies the peer's user id, so the peer cannot claim another. If it cannot be
    // read, the connection is refused.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

QString InstanceChannel::socketPath(const QString &stateFolder)
{
    const QString beside = stateFolder + QStringLiteral("/app.socket");
    // Measured in encoded bytes, not characters, and strictly less, which leaves room for the
    // terminating zero.
    if (QFile::encodeName(beside).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return beside;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // The hash depends only on the folder, so the second process arrives at the same name when its
    // runtime folder is the same.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(stateFolder), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/quenlark-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

bool InstanceChannel::listen(const QString &path, QString *problem)
{
    // Only the lock holder listens, so a socket file left here is stale.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Must be set before listen, which creates the socket file with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (problem)
            *problem = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void InstanceChannel::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!sameUser(socket)) {
        socket->abort();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // A line may arrive in pieces: wait for more, but give up on a peer that has sent over
        // 4096 bytes without a newline.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longestLine)
                socket->abort();
            return;
        }
        const QString line = QString::fromUtf8(socket->readLine(longestLine)).trimmed();
        // Answered before the handler runs, so the waiting process does not depend on how long the
        // handler takes. The answer means the line was received, not that it was understood.
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        if (line == QStringLiteral("activate")) {
            if (onActivate)
                onActivate();
        } else if (line.startsWith(QStringLiteral("link "))) {
            if (onLink)
                onLink(line.mid(5));
        }
    });
}

// The timeout applies to each wait separately, so the whole call can take longer than timeoutMs.
bool InstanceChannel::send(const QString &path, const QString &line, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine(16).trimmed() == "ok";
}

#include "moc_InstanceChannel.cpp"
