// Moves a blob from one database into a new blob of another, one buffer at a time: the
// picture never lies whole in memory, so memory stays flat whatever its size.
#pragma once

#include <firebird/Interface.h>

#include <vector>

#include "db/Connection.h"
#include "db/FbApi.h"
#include "db/Transaction.h"

// A blob opened for reading. Errors pass the connection's error handler.
class BlobReadStream final {
public:
    BlobReadStream(db::Connection& connection, db::Transaction& transaction, ISC_QUAD id);
    BlobReadStream(const BlobReadStream&) = delete;
    BlobReadStream& operator=(const BlobReadStream&) = delete;
    ~BlobReadStream();  // closes the blob, also after an error

    // Fills buffer as far as the blob goes (across segments, any size); 0 at the end.
    unsigned read(char* buffer, unsigned size);

private:
    db::Connection& m_connection;
    db::FbRef<Firebird::IBlob> m_blob;
    bool m_atEnd = false;
};

// A new blob of connection, created in transaction, written piece by piece in the largest
// segments the engine takes. Cancelled unless it was closed.
class BlobWriter final {
public:
    BlobWriter(db::Connection& connection, db::Transaction& transaction);
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;
    ~BlobWriter();

    void write(const char* data, size_t size);
    ISC_QUAD close();  // the id of the finished blob

private:
    db::Connection& m_connection;
    db::FbRef<Firebird::IBlob> m_blob;
    ISC_QUAD m_id{};
};

// Writes everything the stream has left into a new blob of connection, created in
// transaction, and returns its id. A blob left unfinished by an error is cancelled.
class BlobLoader final {
public:
    BlobLoader() : m_buffer(kChunk) {}
    ISC_QUAD load(BlobReadStream& source, db::Connection& connection, db::Transaction& transaction);

    // The largest segment a blob takes in one call.
    static constexpr unsigned kChunk = 65535;

private:
    std::vector<char> m_buffer;
};
