// The receiving end of the progress messages (see ovMigMsg.h): listens on the launcher's
// local socket, owner-only, and turns every whole 261-byte record into recordReceived on
// the thread that owns the server. The sender's acknowledgement is written only after
// every slot connected to recordReceived has returned, so connect handlers directly (the
// default for objects of the same thread), never queued.
//
// A connection counts only when the process at its other end (its id from the system, not
// from anything it sends) passes the sender check: the launcher lets in only the programs
// it started. Others are closed unread and unanswered.
//
// Records of every MsgId are passed on; dropping ids other than MIGMSG_DATA_COPY and
// MIGMSG_IMG_COPY is the receiver's business. Incomplete records and stray bytes are
// dropped when their connection closes.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "Platform.h"

class QLocalSocket;
class QSocketNotifier;
class QTemporaryDir;

class MigMessageServer final : public QObject {
    Q_OBJECT
public:
    // Whether the process with this id may send.
    using SenderCheck = std::function<bool(qint64 processId)>;

    explicit MigMessageServer(QObject* parent = nullptr);
    ~MigMessageServer() override;

    // Until this is called, no process may send.
    void setSenderCheck(SenderCheck check) { m_senderCheck = std::move(check); }

    // Listens on socketPath. A socket file there that nobody answers on (left by a killed
    // launcher) is removed first; one that another process listens on is left alone. Throws
    // std::runtime_error with a German text if the channel cannot be opened.
    void listen(const QString& socketPath);
    // The launcher's channel: Platform::launcherSocketPath(), or without a usable runtime
    // folder a socket in a private folder (mode 0700) that this object creates and removes
    // again. The path goes into the environment as OV_MIGMSG_SOCKET, so every program that
    // this process starts afterwards sends to it. Throws as listen does.
    void listenForChildren();
    QString socketPath() const { return m_path; }
    bool listening() const { return m_listener.valid(); }

signals:
    void recordReceived(qint32 msgId, quint8 status, const QString& text);
    // The listening socket failed (for example with no descriptor left): nothing arrives any
    // more. text is a German line naming the socket and the system's reason.
    void channelLost(const QString& text);

private:
    void acceptConnections();
    void readRecords(QLocalSocket* socket);
    void closeListener();

    Platform::UniqueFd m_listener;
    QSocketNotifier* m_notifier = nullptr;
    QString m_path;
    SenderCheck m_senderCheck;
    std::unique_ptr<QTemporaryDir> m_privateFolder;
};
