// The one way blobs are read and written: one buffer at a time, so a picture of any size
// passes with flat memory, and a blob left unfinished by an error is cancelled, never kept.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <vector>

#include "db/FbApi.h"

namespace db {

class Connection;
class Transaction;

// A blob already written: a parameter set to it (QVariant::fromValue) takes its id as it
// is, so the bytes never have to pass through the parameter as a whole.
struct BlobId {
    ISC_QUAD id{};
};

// A blob opened for reading. Errors pass the connection's error handler.
class BlobReader final {
public:
    BlobReader(const Connection& connection, Transaction& transaction, ISC_QUAD id);
    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;
    ~BlobReader();  // closes the blob, also after an error

    // Fills buffer as far as the blob goes (across segments, any size); 0 at the end.
    unsigned read(char* buffer, unsigned size);
    QByteArray readAll();

private:
    const Connection& m_connection;
    FbRef<Firebird::IBlob> m_blob;
    bool m_atEnd = false;
};

// A new blob, created in transaction; written in the largest segments the engine takes.
class BlobWriter final {
public:
    // A text blob (asUtf8Text) gets its bytes as UTF-8, which the engine then need not convert.
    BlobWriter(const Connection& connection, Transaction& transaction, bool asUtf8Text = false);
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;
    ~BlobWriter();  // cancels a blob that was not finished

    void write(const char* bytes, size_t size);
    // Closes the blob; its id can then go into a row.
    BlobId finish();

    // The largest segment the engine takes in one call (a 16-bit length).
    static constexpr unsigned kSegment = 65535;

private:
    const Connection& m_connection;
    FbRef<Firebird::IBlob> m_blob;
    ISC_QUAD m_id{};
};

}  // namespace db

Q_DECLARE_METATYPE(db::BlobId)
