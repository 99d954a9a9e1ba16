/*
 * Keeps one instance per user over a local socket named by the key and restricted to that user. A
 * later instance connects, writes the activation word and waits for the server to drop it. The
 * server reads each connection, emits `activationRequested` when the word is present, and
 * disconnects; the socket then deletes itself.
 */
#include "app/SingleInstance.h"

#include <unistd.h>

#include <QFileInfo>
#include <QLocalSocket>

namespace vexo::app {

namespace {
const QByteArray kActivate("activate\n");
}

QString SingleInstance::keyFor(const QString& executableFileName) {
    // Example: "/opt/x/vexo" run as uid 1000 gives "VEXO-1000".
    return QFileInfo(executableFileName).fileName().toUpper() + QLatin1Char('-') +
           QString::number(::getuid());
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), key_(key) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Trimming lets the word match without its newline, anywhere in the data read so
                // far.
                if (s->readAll().contains(kActivate.trimmed()))
                    emit activationRequested();
                s->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::handOverToRunning() {
    QLocalSocket socket;
    socket.connectToServer(key_);
    // When no server answers within a second, the caller goes on as the first instance.
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
    return true;
}

bool SingleInstance::listen() {
    if (server_.listen(key_))
        return true;
    // A socket left by a crashed instance: nobody answers it, so it can be taken over.
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        // This deletes the leftover socket file so that the name can be listened on again.
        QLocalServer::removeServer(key_);
        return server_.listen(key_);
    }
    return false;
}

}  // namespace vexo::app
