#include "ovMigMsg.h"

#include <QtEndian>
#include <cstring>
#include <exception>

#include "AnsiCodec.h"
#include "Platform.h"

namespace {

constexpr qsizetype kMaxTextLength = 255;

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

bool SendMigRecord(const QString& socketPath, const QByteArray& record, int acknowledgementLimitMs) {
    if (socketPath.isEmpty()) return false;
    const Platform::UniqueFd fd = Platform::connectLocalSocket(socketPath);
    if (!fd.valid() || !Platform::sendAll(fd.get(), record)) return false;
    return Platform::receiveByte(fd.get(), acknowledgementLimitMs);
}

void SendMigMessage(const QString& AText, qint32 AMsgId, quint8 AStatus) {
    // Only the launcher that started us names a socket: a program started by hand, or in
    // another installation with the same runtime folder, must not reach some launcher.
    // Connected anew on every call: the launcher may end while a copy program runs.
    SendMigRecord(Platform::childSocketPath(), EncodeMigMessage(AText, AMsgId, AStatus),
                  kAcknowledgementLimitMs);
}
