#include "MigMessageServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <stdexcept>

#include "ovMigMsg.h"

MigMessageServer::MigMessageServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &MigMessageServer::acceptConnections);
}

MigMessageServer::~MigMessageServer() = default;

void MigMessageServer::listen(const QString& socketPath) {
    // A launcher that was killed leaves its socket file behind, and listen() refuses an existing file.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath))
        throw std::runtime_error(
            QStringLiteral("Der Empfang der Fortschrittsmeldungen über \"%1\" kann nicht "
                           "gestartet werden: %2")
                .arg(socketPath, m_server->errorString())
                .toStdString());
}

QString MigMessageServer::socketPath() const { return m_server->fullServerName(); }

void MigMessageServer::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRecords(socket); });
        // Bytes that came with the close are still readable; a short rest is dropped with the socket.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readRecords(socket);
            socket->deleteLater();
        });
        readRecords(socket);
    }
}

void MigMessageServer::readRecords(QLocalSocket* socket) {
    // The socket's own buffer keeps an incomplete record until the rest arrives.
    while (socket->bytesAvailable() >= kMigMessageSize) {
        if (const std::optional<MigRecord> record = DecodeMigMessage(socket->read(kMigMessageSize)))
            emit recordReceived(record->msgId, record->status, record->text);
        socket->write("\x06", 1);
        socket->flush();
    }
}
