#include "ovMigMsg.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <exception>

#include "AnsiCodec.h"
#include "Platform.h"

namespace {

constexpr qsizetype kMaxTextLength = 255;

// Connects to the socket at path; an invalid descriptor if nobody listens there.
Platform::UniqueFd connectTo(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path)) return {};
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    Platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {};
    // A Unix-domain connect interrupted while waiting for the backlog has not happened; retry.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINTR) return {};
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        // MSG_NOSIGNAL: a launcher that vanished must not take the copy program with it.
        const ssize_t sent = ::send(fd, data, left, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        left -= size_t(sent);
    }
    return true;
}

void awaitAcknowledgement(int fd) {
    char ack;
    while (::recv(fd, &ack, 1, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

QByteArray EncodeMigMessage(const QString& AText, qint32 AMsgId, quint8 AStatus) {
    TMigMessage message{};
    message.MsgId = qToLittleEndian(AMsgId);
    message.Status = AStatus;
    QByteArray text;
    try {
        text = AnsiCodec().encode(AText.left(kMaxTextLength)).left(kMaxTextLength);
    } catch (const std::exception&) {
        // An unusable code page sends the record with an empty text rather than none.
    }
    message.TextLength = quint8(text.size());
    std::memcpy(message.Text, text.constData(), size_t(text.size()));
    return QByteArray(reinterpret_cast<const char*>(&message), kMigMessageSize);
}

std::optional<MigRecord> DecodeMigMessage(const QByteArray& record261) {
    if (record261.size() != kMigMessageSize) return std::nullopt;
    TMigMessage message;
    std::memcpy(&message, record261.constData(), sizeof(message));
    MigRecord record;
    record.msgId = qFromLittleEndian(message.MsgId);
    record.status = message.Status;
    try {
        record.text = AnsiCodec().decode(QByteArray(message.Text, message.TextLength));
    } catch (const std::exception&) {
        // As on the sending side: an unusable code page leaves the text empty.
    }
    return record;
}

void SendMigMessage(const QString& AText, qint32 AMsgId, quint8 AStatus) {
    const QByteArray record = EncodeMigMessage(AText, AMsgId, AStatus);
    // Looked up on every call: the launcher may start or end while a copy program runs.
    const Platform::UniqueFd fd = connectTo(Platform::launcherSocketPath());
    if (!fd.valid()) return;
    if (!sendAll(fd.get(), record)) return;
    awaitAcknowledgement(fd.get());
}
