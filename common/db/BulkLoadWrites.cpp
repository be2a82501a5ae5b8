#include "db/BulkLoadWrites.h"

#include <utility>

namespace db {

BulkLoadWrites::~BulkLoadWrites() {
    try {
        end();
    } catch (...) {
        // nobody is left to tell
    }
}

void BulkLoadWrites::begin(Connection& connection) {
    end();
    if (!connection.forcedWrites()) return;
    connection.reconnectWithForcedWrites(false);
    m_connection = &connection;
}

void BulkLoadWrites::end() {
    Connection* connection = std::exchange(m_connection, nullptr);
    if (connection) connection->setForcedWrites(true);
}

}  // namespace db
