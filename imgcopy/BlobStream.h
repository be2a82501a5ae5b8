// Moves a blob from one database into a new blob of another, one buffer at a time: the
// picture never lies whole in memory, so memory stays flat whatever its size.
#pragma once

#include <firebird/Interface.h>

#include <vector>

#include "db/Connection.h"
#include "db/ContentDigest.h"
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

// Writes everything the stream has left into a new blob of connection, created in
// transaction, and returns its id. A blob left unfinished by an error is cancelled. The
// bytes also go through hash, if one is given.
class BlobLoader final {
public:
    BlobLoader() : m_buffer(kChunk) {}
    ISC_QUAD load(BlobReadStream& source, db::Connection& connection, db::Transaction& transaction,
                  db::ByteHash* hash = nullptr);

    // The largest segment a blob takes in one call.
    static constexpr unsigned kChunk = 65535;

private:
    std::vector<char> m_buffer;
};
