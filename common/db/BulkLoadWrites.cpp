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
    if (!connection) return;
    const auto handler = std::exchange(connection->onError, nullptr);
    try {
        connection->setForcedWrites(true);
    } catch (...) {
        connection->onError = handler;
        throw;
    }
    connection->onError = handler;
}

}  // namespace db
