#include "BlobStream.h"

#include <algorithm>

namespace {

// Closes (or cancels) a blob and forgets the interface, which the call has released.
template <typename Close>
void finish(db::FbRef<Firebird::IBlob>& blob, Close close) {
    if (!blob) return;
    db::Status st;
    close(blob.get(), &st);
    if (!st.failed()) blob.take();
}

}  // namespace

BlobReadStream::BlobReadStream(db::Connection& connection, db::Transaction& transaction, ISC_QUAD id)
    : m_connection(connection) {
    db::Status st;
    Firebird::IBlob* blob = connection.attachment()->openBlob(&st, transaction.handle(), &id, 0, nullptr);
    connection.check(st);
    m_blob.reset(blob);
}

BlobReadStream::~BlobReadStream() {
    finish(m_blob, [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* st) { b->close(st); });
}

unsigned BlobReadStream::read(char* buffer, unsigned size) {
    unsigned filled = 0;
    db::Status st;
    while (!m_atEnd && filled < size) {
        // The engine takes at most a 16-bit length per call (65536 would read as 0).
        const unsigned ask = std::min(size - filled, BlobLoader::kChunk);
        unsigned got = 0;
        const int rc = m_blob->getSegment(&st, ask, buffer + filled, &got);
        switch (rc) {
            case Firebird::IStatus::RESULT_OK:
            case Firebird::IStatus::RESULT_SEGMENT:
                filled += got;
                break;
            case Firebird::IStatus::RESULT_NO_DATA:
                m_atEnd = true;
                break;
            default:
                m_connection.check(st);
                m_atEnd = true;
                break;
        }
    }
    return filled;
}

BlobWriter::BlobWriter(db::Connection& connection, db::Transaction& transaction) : m_connection(connection) {
    db::Status st;
    Firebird::IBlob* blob = connection.attachment()->createBlob(&st, transaction.handle(), &m_id, 0, nullptr);
    connection.check(st);
    m_blob.reset(blob);
}

BlobWriter::~BlobWriter() {
    finish(m_blob, [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* st) { b->cancel(st); });
}

void BlobWriter::write(const char* data, size_t size) {
    db::Status st;
    for (size_t done = 0; done < size;) {
        const unsigned n = unsigned(std::min<size_t>(size - done, BlobLoader::kChunk));
        m_blob->putSegment(&st, n, data + done);
        m_connection.check(st);
        done += n;
    }
}

ISC_QUAD BlobWriter::close() {
    db::Status st;
    m_blob->close(&st);
    m_connection.check(st);
    m_blob.take();
    return m_id;
}

ISC_QUAD BlobLoader::load(BlobReadStream& source, db::Connection& connection, db::Transaction& transaction) {
    BlobWriter blob(connection, transaction);
    for (;;) {
        const unsigned n = source.read(m_buffer.data(), kChunk);
        if (n == 0) break;
        blob.write(m_buffer.data(), n);
    }
    return blob.close();
}
