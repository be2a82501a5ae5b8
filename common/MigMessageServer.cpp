#include "MigMessageServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <stdexcept>

#include "Platform.h"
#include "ovMigMsg.h"

MigMessageServer::MigMessageServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &MigMessageServer::acceptConnections);
}

MigMessageServer::~MigMessageServer() {
    // The socket file goes before its private folder is removed.
    m_server->close();
}

namespace {

[[noreturn]] void cannotListen(const QString& socketPath, const QString& why) {
    throw std::runtime_error(QStringLiteral("Der Empfang der Fortschrittsmeldungen über \"%1\" kann nicht "
                                            "gestartet werden: %2")
                                 .arg(socketPath, why)
                                 .toStdString());
}

}  // namespace

void MigMessageServer::listen(const QString& socketPath) {
    // A launcher that was killed leaves its socket file behind, which has to go; but a file
    // that somebody answers on belongs to a running launcher, and listening with owner-only
    // access would silently replace whatever file is there.
    const QFileInfo existing(socketPath);
    if ((existing.exists() || existing.isSymLink()) && !Platform::isSocketFile(socketPath))
        cannotListen(socketPath, QStringLiteral("Dort liegt bereits eine andere Datei."));
    if (Platform::isSocketFile(socketPath)) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(2000)) {
            probe.abort();
            cannotListen(
                socketPath,
                QStringLiteral("Ein anderes Programm empfängt dort bereits die Fortschrittsmeldungen "
                               "einer Migration."));
        }
        if (probe.error() == QLocalSocket::ConnectionRefusedError) QLocalServer::removeServer(socketPath);
    }
    if (!m_server->listen(socketPath)) cannotListen(socketPath, m_server->errorString());
}

void MigMessageServer::listenForChildren() {
    QString path = Platform::launcherSocketPath();
    if (path.isEmpty()) {
        // The folder's random name is made in one step with owner-only access, so nobody
        // can put a file of theirs there first.
        m_privateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovmig-XXXXXX"));
        if (!m_privateFolder->isValid())
            cannotListen(m_privateFolder->path(), m_privateFolder->errorString());
        path = m_privateFolder->filePath(QStringLiteral("launcher.sock"));
    }
    listen(path);
    qputenv("OV_MIGMSG_SOCKET", QFile::encodeName(path));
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
