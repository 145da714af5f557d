#include "exchange/import_exchange.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSettings>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/io/import/run_import.h"

namespace mevix {

QByteArray EncodeNotification(quint32 dataWord, const QString& converted) {
    const QByteArray path = converted.toUtf8();
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(dataWord, out.data());
    qToLittleEndian<quint32>(quint32(path.size()), out.data() + 4);
    return out + path;
}

bool DecodeNotification(QByteArray& buffer, quint32* dataWord, QString* converted, bool* bad) {
    *bad = false;
    if (buffer.size() < 8) return false;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if (length > quint32(kMaxNotification)) {
        *bad = true;
        return false;
    }
    if (buffer.size() < 8 + qsizetype(length)) return false;
    *dataWord = qFromLittleEndian<quint32>(buffer.constData());
    *converted = QString::fromUtf8(buffer.constData() + 8, qsizetype(length));
    buffer.remove(0, 8 + qsizetype(length));
    return true;
}

QString ImportExchange::resultName(const QString& exchangeName) {
    const qsizetype dot = exchangeName.lastIndexOf('.');
    return (dot < 0 ? exchangeName : exchangeName.left(dot)) + ".mevix";
}

QString ImportExchange::resultPath(const QString& folder, const QString& window,
                                   const QString& exchangeName) {
    const QString tag = QFileInfo(window).fileName();
    return folder + "/" + (tag.isEmpty() ? QString() : tag + "-") + resultName(exchangeName);
}

QString ImportExchange::receive(quint32 dataWord, const QString& converted, bool batchRunning,
                                const QString& folder, const QString& window) {
    if (!batchRunning && !(pending_ && dataWord == 0)) return QString();
    if (folder.isEmpty()) return QString();
    // Compared as written, not resolved: the program builds the path the
    // same way, and a path that only resolves to it (through ".." or a
    // link) was not made by it.
    const QString expected = resultPath(folder, window, name_);
    if (converted != expected) return QString();
    pending_ = false;
    return expected;
}

QString ImportResultFolder(QString* why) {
    char folder[4096];
    char reason[1024] = {};
    if (!UserImportFolder(folder, sizeof folder, reason, sizeof reason)) {
        if (why) *why = QString::fromLocal8Bit(reason);
        return QString();
    }
    return QString::fromLocal8Bit(folder);
}

NotificationServer::NotificationServer(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &NotificationServer::accept);
}

namespace {

// Whether path is a folder of this user's that no one else may use.
bool PrivateFolder(const QByteArray& path) {
    struct stat st;
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

QString ExchangeSocketFolder(QString* why) {
    // The session's runtime folder is the user's alone when it is set up as
    // it should be; one that is not is passed over rather than trusted.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && PrivateFolder(runtime)) return QString::fromLocal8Bit(runtime);
    // Without it, never the shared temporary folder itself, where another
    // user could take the name first: the user's own private folder there.
    return ImportResultFolder(why);
}

bool PeerIsUser(int socket, uid_t user, QString* why) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (peer.uid == user) return true;
    if (why) *why = QString("it belongs to another user (uid %1)").arg(peer.uid);
    return false;
}

bool NotificationServer::listen(QString* why) {
    QString reason;
    const QString folder = ExchangeSocketFolder(&reason);
    if (folder.isEmpty()) {
        if (why) *why = reason;
        return false;
    }
    const QString name = folder + QString("/mevix-%1").arg(QCoreApplication::applicationPid());
    QLocalServer::removeServer(name);
    if (server_->listen(name)) return true;
    if (why) *why = name + ": " + server_->errorString();
    return false;
}

QString PublishServerName(NotificationServer& server, QSettings& settings) {
    QString why;
    if (server.listen(&why)) {
        settings.setValue(kExchangeServerKey, server.serverName());
        return QString();
    }
    // A name left from an earlier window would lead an import program to
    // whoever listens there now.
    settings.remove(kExchangeServerKey);
    return QCoreApplication::translate("NotificationServer",
                                       "Files imported from the Open dialog cannot be opened: the "
                                       "window cannot listen for them (%1).")
        .arg(why);
}

QString NotificationServer::serverName() const {
    return server_->fullServerName();
}

void NotificationServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Only the user's own processes may tell the window what to open.
        if (!PeerIsUser(int(socket->socketDescriptor()), getuid(), nullptr)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The bytes not yet taken live as long as the connection that reads
        // them, whichever of the socket and the server goes first.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            quint32 word = 0;
            QString converted;
            bool bad = false;
            while (DecodeNotification(*buffer, &word, &converted, &bad)) {
                // The receiver may open a model; the socket may go meanwhile.
                QPointer<QLocalSocket> alive(socket);
                emit notified(word, converted);
                if (!alive) return;
            }
            if (bad) socket->abort();
        });
    }
}

bool SendNotification(const QString& serverName, quint32 dataWord, const QString& converted,
                      int timeoutMs, QString* why) {
    if (serverName.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Whoever listens under the name learns which file the user opens and
    // could answer with anything: only the user's own window is told.
    QString reason;
    if (!PeerIsUser(int(socket.socketDescriptor()), getuid(), &reason)) {
        socket.abort();
        if (why) *why = serverName + ": " + reason;
        return false;
    }
    socket.write(EncodeNotification(dataWord, converted));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

}  // namespace mevix
