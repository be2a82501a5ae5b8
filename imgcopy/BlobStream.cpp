/*
 * Copies a blob from one database into a new blob of another in chunks of at most kChunk bytes.
 * BlobReadStream opens the source by id inside a transaction, and read() gathers segments until
 * the caller's buffer is full or the blob ends. BlobLoader::load pulls from such a stream into its
 * one reusable buffer, feeds an optional hash, and writes each chunk as a segment of a newly
 * created blob. On the normal path each blob is closed and checked; on destruction or error,
 * finish closes or cancels it without reporting failures.
 */
#include "BlobStream.h"

#include <algorithm>

namespace {

// Closes (or cancels) a blob and forgets the interface, which the call has released.
template <typename Close>
void finish(db::FbRef<Firebird::IBlob>& blob, Close close) {
    // Errors from close or cancel are not checked, because this runs in a destructor or while
    // another exception is already on its way. The reference is let go only when the call
    // succeeded.
    if (!blob) return;
    db::Status st;
    close(blob.get(), &st);
    if (!st.failed()) blob.take();
}

}  // namespace

BlobReadStream::BlobReadStream(db::Connection& connection, db::Transaction& transaction, ISC_QUAD id)
    : m_connection(connection) {
    db::Status st;
    // The blob is stored only after check accepted the status.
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
    // A segment may be shorter than asked, so the loop keeps asking until the buffer is full. For
    // size 100000 it asks for 65535 first, then for the remaining 34465.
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
                // If the handler returns rather than throws, the stream is marked ended so the
                // loop stops.
                m_connection.check(st);
                m_atEnd = true;
                break;
        }
    }
    return filled;
}

ISC_QUAD BlobLoader::load(BlobReadStream& source, db::Connection& connection, db::Transaction& transaction,
                          db::ByteHash* hash) {
    ISC_QUAD id{};
    db::Status st;
    db::FbRef<Firebird::IBlob> blob(
        connection.attachment()->createBlob(&st, transaction.handle(), &id, 0, nullptr));
    connection.check(st);
    try {
        for (;;) {
            const unsigned n = source.read(m_buffer.data(), kChunk);
            // A zero read means the source is exhausted; an empty source still produces a closed,
            // empty blob whose id is returned.
            if (n == 0) break;
            if (hash) hash->add(m_buffer.data(), n);
            blob->putSegment(&st, n, m_buffer.data());
            connection.check(st);
        }
        blob->close(&st);
        connection.check(st);
        // After a successful close the reference is dropped, so nothing touches the closed blob
        // again.
        blob.take();
    } catch (...) {
        // Any failure cancels the half-written blob before the exception continues to the caller.
        finish(blob, [](Firebird::IBlob* b, Firebird::CheckStatusWrapper* s) { b->cancel(s); });
        throw;
    }
    return id;
}
