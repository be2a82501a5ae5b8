/*
 * Turns the database's forced writes off for a bulk load and back on afterwards; m_connection is
 * set only while begin() has switched them off, so end() and the destructor do nothing otherwise.
 */
#include "db/BulkLoadWrites.h"

#include <utility>

#include "db/Query.h"
#include "db/Transaction.h"

namespace db {

// A destructor must not throw, so a failed switch-back is dropped here.
BulkLoadWrites::~BulkLoadWrites() {
    try {
        end();
    } catch (...) {
        // nobody is left to tell
    }
}

void BulkLoadWrites::begin(Connection& connection) {
    // Restores any earlier switch-off first, so one object never loses track of a database it
    // changed.
    end();
    if (!forcedWrites(connection)) return;
    connection.reconnectWithForcedWrites(false);
    m_connection = &connection;
}

void BulkLoadWrites::end() {
    // Cleared before the attempt, so a failing switch-back is tried only once.
    Connection* connection = std::exchange(m_connection, nullptr);
    if (!connection) return;
    const HeldErrorHandler quiet(*connection);
    setForcedWrites(*connection, true);
}

bool BulkLoadWrites::forcedWrites(Connection& connection) {
    connection.requireConnected();
    Transaction t(connection, Isolation::ReadCommitted);
    Query q(connection, &t);
    q.setSql(QStringLiteral("select mon$forced_writes from mon$database"));
    q.open();
    // No row in mon$database counts as off.
    const bool on = !q.eof() && q.field(0).asInteger() != 0;
    q.close();
    t.commit();
    return on;
}

void BulkLoadWrites::setForcedWrites(Connection& connection, bool on) {
    const std::unique_ptr<Connection> second = connection.twin();
    second->onError = connection.onError;
    second->connect(on);
    second->disconnect();
}

}  // namespace db
