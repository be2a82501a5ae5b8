#include "db/BlobStream.h"

#include <ibase.h>

#include <algorithm>

#include "db/Connection.h"
#include "db/Transaction.h"

namespace db {

namespace {

// Closes (or cancels) a blob and forgets the interface, which the call has released.
template <typename Close>
void finishQuietly(FbRef<Firebird::IBlob>& blob, Close close) {
    if (!blob) return;
    Status st;
    close(blob.get(), &st);
    if (!st.failed()) blob.take();
}

constexpr unsigned char kUtf8 = 4;

}  // namespace

BlobReader::BlobReader(const Connection& connection, Transaction& transaction, ISC_QUAD id)
    : m_connection(connection) {
    transaction.ensureStarted();
    Status st;
    Firebird::IBlob* blob = connection.attachment()->openBlob(&st, transaction.handle(), &id, 0, nullptr);
    connection.check(st);
    m_blob.reset(blob);
}

BlobReader::~BlobReader() {
    finishQuietly(m_blob, [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* st) { b->close(st); });
}

unsigned BlobReader::read(char* buffer, unsigned size) {
    unsigned filled = 0;
    Status st;
    while (!m_atEnd && filled < size) {
        // 65536 would read as 0 in the engine's 16-bit length.
        const unsigned ask = std::min(size - filled, BlobWriter::kSegment);
        unsigned got = 0;
        const int rc = m_blob->getSegment(&st, ask, buffer + filled, &got);
        if (st.failed()) {  // a connection shut down (Ctrl-C) answers with the OK code
            m_atEnd = true;
            m_connection.check(st);
        }
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT)
            filled += got;
        else
            m_atEnd = true;  // no data left
    }
    return filled;
}

QByteArray BlobReader::readAll() {
    QByteArray out;
    char buffer[BlobWriter::kSegment];
    while (const unsigned n = read(buffer, sizeof buffer)) out.append(buffer, qsizetype(n));
    return out;
}

BlobWriter::BlobWriter(const Connection& connection, Transaction& transaction, bool asUtf8Text)
    : m_connection(connection) {
    // Text arrives encoded for the connection's character set, so there is nothing to
    // transliterate on the way in.
    // clang-format off
    static const unsigned char utf8Text[] = {isc_bpb_version1,
                                             isc_bpb_source_type, 1, 1, isc_bpb_source_interp, 1, kUtf8,
                                             isc_bpb_target_type, 1, 1, isc_bpb_target_interp, 1, kUtf8};
    // clang-format on
    transaction.ensureStarted();
    Status st;
    Firebird::IBlob* blob = connection.attachment()->createBlob(
        &st, transaction.handle(), &m_id, asUtf8Text ? sizeof utf8Text : 0, asUtf8Text ? utf8Text : nullptr);
    connection.check(st);
    m_blob.reset(blob);
}

BlobWriter::~BlobWriter() {
    finishQuietly(m_blob, [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* st) { b->cancel(st); });
}

void BlobWriter::write(const char* bytes, size_t size) {
    Status st;
    for (size_t pos = 0; pos < size; pos += kSegment) {
        const unsigned n = unsigned(std::min<size_t>(kSegment, size - pos));
        m_blob->putSegment(&st, n, bytes + pos);
        m_connection.check(st);
    }
}

BlobId BlobWriter::finish() {
    Status st;
    m_blob->close(&st);
    m_connection.check(st);
    m_blob.take();
    return BlobId{m_id};
}

}  // namespace db
