// The receiving end of the progress messages (see ovMigMsg.h): listens on the launcher's
// local socket, owner-only, and turns every whole 261-byte record into recordReceived on
// the thread that owns the server. The sender's acknowledgement is written only after
// every slot connected to recordReceived has returned, so connect handlers directly (the
// default for objects of the same thread), never queued.
//
// Records of every MsgId are passed on; dropping ids other than MIGMSG_DATA_COPY and
// MIGMSG_IMG_COPY is the receiver's business. Incomplete records and stray bytes are
// dropped when their connection closes.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class MigMessageServer final : public QObject {
    Q_OBJECT
public:
    explicit MigMessageServer(QObject* parent = nullptr);
    ~MigMessageServer() override;

    // Removes a stale socket file and listens on socketPath. Throws std::runtime_error if
    // that fails (for example a launcher of the same user already listens there).
    void listen(const QString& socketPath);
    QString socketPath() const;

signals:
    void recordReceived(qint32 msgId, quint8 status, const QString& text);

private:
    void acceptConnections();
    void readRecords(QLocalSocket* socket);

    QLocalServer* m_server;
};
