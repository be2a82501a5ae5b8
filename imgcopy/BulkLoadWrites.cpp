/*
 * Switches forced writes off on a connection for a bulk load, and back on at end() or destruction,
 * but only if they were on.
 */
#include "BulkLoadWrites.h"

#include <utility>

BulkLoadWrites::~BulkLoadWrites() {
    try {
        end();
    } catch (...) {
        // nobody is left to tell
    }
}

void BulkLoadWrites::begin(db::Connection& connection) {
    end();
    if (!connection.forcedWrites()) return;
    connection.setForcedWrites(false);
    m_connection = &connection;
}

void BulkLoadWrites::end() {
    db::Connection* connection = std::exchange(m_connection, nullptr);
    if (connection) connection->setForcedWrites(true);
}
