// Forced writes off for a bulk load. While forced writes are on, the engine waits until
// every page write has reached the disk; a bulk load runs several times faster without.
// The database's own setting comes back with end(), which a copy calls before it reports
// its outcome (as gbak does around a restore).
#pragma once

#include "db/Connection.h"

namespace db {

class BulkLoadWrites final {
public:
    BulkLoadWrites() = default;
    BulkLoadWrites(const BulkLoadWrites&) = delete;
    BulkLoadWrites& operator=(const BulkLoadWrites&) = delete;
    ~BulkLoadWrites();  // ends quietly if end() was not called

    // Switches forced writes off when they are on, by attaching the connection anew: call it
    // before anything is prepared or started on it. Errors pass the connection's handler.
    void begin(Connection& connection);
    // Switches them back on if begin() switched them off; tries once, throws db::DbError to
    // the caller only: it runs while the outcome is being told, past the connection's handler.
    void end();
    bool switchedOff() const { return m_connection != nullptr; }

    // The forced-writes setting of the connection's database.
    static bool forcedWrites(Connection& connection);
    // Switches the setting through a short second attachment of this process, beside the
    // connection and its transactions (the setting is the database's, for every attachment).
    // Errors pass the connection's handler.
    static void setForcedWrites(Connection& connection, bool on);

private:
    Connection* m_connection = nullptr;
};

}  // namespace db
