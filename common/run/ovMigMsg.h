// The progress message a copy program sends to the launcher: one fixed 261-byte record per
// step, delivered synchronously over the launcher's local socket (see Platform.h).
//
// Wire protocol: the sender connects, writes exactly one record and waits for one
// acknowledgement byte, which the receiver writes only after its main thread has handled
// the record. So messages of one program arrive in order and the copy work never overlaps
// the launcher's handler. The receiver takes records only from the processes it started.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// Which program sends.
inline constexpr qint32 MIGMSG_DATA_COPY = 10012;
inline constexpr qint32 MIGMSG_IMG_COPY = 20013;

// The sender's status at the time of sending.
inline constexpr quint8 msStarted = 1;
inline constexpr quint8 msFinished = 2;
inline constexpr quint8 msError = 3;

#pragma pack(push, 1)
// Little-endian on the wire; Text is a short string: a length byte, then that many bytes
// of the ANSI code page. Bytes past the length carry no meaning.
struct TMigMessage {
    qint32 MsgId;
    quint8 Status;
    quint8 TextLength;
    char Text[255];
};
#pragma pack(pop)
static_assert(sizeof(TMigMessage) == 261, "TMigMessage must stay 261 bytes without padding");

inline constexpr int kMigMessageSize = int(sizeof(TMigMessage));

struct MigRecord {
    qint32 msgId = 0;
    quint8 status = 0;
    QString text;
};

// The 261 bytes for one message: at most the first 255 UTF-16 code units of AText, encoded in
// the ANSI code page ('?' for what it lacks) and cut to 255 bytes; length 0 if the code page
// cannot be used. The unused tail is zeroed.
QByteArray EncodeMigMessage(const QString& AText, qint32 AMsgId, quint8 AStatus);

// The record's fields, or nothing unless record261 is exactly 261 bytes long. Only the
// first length bytes of the text are read, decoded from the ANSI code page.
std::optional<MigRecord> DecodeMigMessage(const QByteArray& record261);

// How long a sender waits for the acknowledgement: a receiver that takes the record and
// never answers must not stall the copy for ever.
inline constexpr int kAcknowledgementLimitMs = 30000;

// Sends one message to the launcher that started this program (the socket named by
// OV_MIGMSG_SOCKET) and blocks until the launcher has handled it, at most
// kAcknowledgementLimitMs. Not started by a launcher, no launcher listening, or no answer in
// time: returns, nothing raised, nothing logged. Needs no Qt event loop and never raises
// SIGPIPE.
void SendMigMessage(const QString& AText, qint32 AMsgId, quint8 AStatus);

// The steps of one send: true once the receiver at socketPath has acknowledged record.
bool SendMigRecord(const QString& socketPath, const QByteArray& record, int acknowledgementLimitMs);
