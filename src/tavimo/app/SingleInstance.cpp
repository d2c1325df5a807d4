#include "tavimo/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {
// A message is one start's command line: far below this.
constexpr qint64 kMaximumMessageBytes = 1 << 20;
constexpr int kReadTimeoutMilliseconds = 1000;

// The user's runtime folder (XDG_RUNTIME_DIR, or Qt's owner-only stand-in below the
// temporary folder): other users can neither see nor connect to what lies in it.
QString runtimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// The folder the controller opens for the "appdata" value (backslashes read as slashes, the
// user's data folder when none is given), absolute and cleaned: every spelling of one folder
// ("/a/", "/x/../a", a relative path, the default written out) gives one key.
QString cleanFolderOf(const QString& dataFolder) {
    const QString folder = dataFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : QString(dataFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(folder).absolutePath());
}
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), key_(keyOf(dataFolder)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
}

QString SingleInstance::keyOf(const QString& dataFolder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(static_cast<qulonglong>(::getuid())));
    hash.addData(QByteArrayView("\n"));
    hash.addData(cleanFolderOf(dataFolder).toUtf8());
    return QStringLiteral("tavimo-") + QString::fromLatin1(hash.result().toHex().left(24));
}

bool SingleInstance::tryBecomePrimary() {
    if (server_) {
        return true;
    }
    const QString base = runtimeFolder() + QLatin1Char('/') + key_;
    lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    // Holding the lock, a socket file left behind belongs to a process that is gone.
    const QString socketPath = base + QStringLiteral(".socket");
    QLocalServer::removeServer(socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        qWarning() << "Single instance: cannot listen:" << server->errorString();
        lock_.reset();
        return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    server_ = std::move(server);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The sender writes its message and closes: the message is what arrived until then.
        connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
            const QByteArray message = socket->readAll();
            if (message.size() <= kMaximumMessageBytes) {
                emit receivedMessage(message);
            } else {
                qWarning() << "Single instance: message too long, dropped:" << message.size() << "bytes";
            }
        });
    }
}

bool SingleInstance::sendToPrimary(const QByteArray& message, int timeoutMilliseconds) const {
    QLocalSocket socket;
    socket.connectToServer(runtimeFolder() + QLatin1Char('/') + key_ + QStringLiteral(".socket"));
    if (!socket.waitForConnected(timeoutMilliseconds)) {
        return false;
    }
    socket.write(message);
    const bool written = socket.waitForBytesWritten(timeoutMilliseconds) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kReadTimeoutMilliseconds);
    }
    return written;
}
