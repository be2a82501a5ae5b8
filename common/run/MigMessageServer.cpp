#include "MigMessageServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cerrno>
#include <stdexcept>

#include "ovMigMsg.h"

MigMessageServer::MigMessageServer(QObject* parent) : QObject(parent) {}

MigMessageServer::~MigMessageServer() {
    // The socket file goes before its private folder is removed.
    closeListener();
}

namespace {

const QString kPrivateFolderPrefix = QStringLiteral("ovmig-");
const QString kSocketName = QStringLiteral("launcher.sock");

[[noreturn]] void cannotListen(const QString& socketPath, const QString& why) {
    throw std::runtime_error(QStringLiteral("Der Empfang der Fortschrittsmeldungen über \"%1\" kann nicht "
                                            "gestartet werden: %2")
                                 .arg(socketPath, why)
                                 .toStdString());
}

}  // namespace

void MigMessageServer::listen(const QString& socketPath) {
    // A launcher that was killed leaves its socket file behind, which has to go; but a file
    // that somebody answers on belongs to a running launcher, and listening would silently
    // replace whatever file is there.
    const QFileInfo existing(socketPath);
    if ((existing.exists() || existing.isSymLink()) && !Platform::isSocketFile(socketPath))
        cannotListen(socketPath, QStringLiteral("Dort liegt bereits eine andere Datei."));
    if (Platform::isSocketFile(socketPath)) {
        int error = 0;
        // Only a refused connection proves that nobody listens; a full backlog is a listener too.
        if (Platform::connectLocalSocket(socketPath, &error).valid() || error != ECONNREFUSED)
            cannotListen(
                socketPath,
                QStringLiteral("Ein anderes Programm empfängt dort bereits die Fortschrittsmeldungen "
                               "einer Migration."));
        QFile::remove(socketPath);
    }
    try {
        m_listener = Platform::listenLocalSocket(socketPath);
    } catch (const std::exception& e) {
        cannotListen(socketPath, QString::fromLocal8Bit(e.what()));
    }
    m_path = socketPath;
    m_notifier = new QSocketNotifier(m_listener.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MigMessageServer::acceptConnections);
}

void MigMessageServer::listenForChildren() {
    QString path = Platform::launcherSocketPath();
    if (path.isEmpty()) {
        // A launcher killed outright could not remove its folder: the next start does.
        Platform::removeAbandonedSocketFolders(QDir::tempPath(), kPrivateFolderPrefix, kSocketName);
        // The folder's random name is made in one step with owner-only access, so nobody
        // can put a file of theirs there first.
        m_privateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kPrivateFolderPrefix +
                                                          QStringLiteral("XXXXXX"));
        if (!m_privateFolder->isValid())
            cannotListen(m_privateFolder->path(), m_privateFolder->errorString());
        path = m_privateFolder->filePath(kSocketName);
    }
    listen(path);
    qputenv("OV_MIGMSG_SOCKET", QFile::encodeName(path));
}

void MigMessageServer::closeListener() {
    if (!m_listener.valid()) return;
    delete m_notifier;
    m_notifier = nullptr;
    m_listener = Platform::UniqueFd();
    QFile::remove(m_path);
}

void MigMessageServer::acceptConnections() {
    for (;;) {
        Platform::Accepted accepted = Platform::acceptLocalConnection(m_listener.get());
        if (!accepted.lost.isEmpty()) {
            // Left open, the socket would take connections that nobody answers and stall
            // every sender for its whole waiting time; closed, senders go on at once.
            closeListener();
            emit channelLost(QStringLiteral("Der Empfang der Fortschrittsmeldungen über \"%1\" ist "
                                            "ausgefallen: %2. Das Ergebnis der Kopierprogramme steht "
                                            "in ihren Logdateien.")
                                 .arg(m_path, accepted.lost));
            return;
        }
        if (!accepted.fd.valid()) return;
        const qint64 peer = Platform::peerProcessId(accepted.fd.get());
        if (peer < 0 || !m_senderCheck || !m_senderCheck(peer)) continue;  // closed unanswered

        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(accepted.fd.get())) {
            delete socket;
            continue;
        }
        accepted.fd.release();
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
