// A transaction on one connection. The destructor rolls back what is still active.
#pragma once

#include <vector>

#include "db/Connection.h"
#include "db/FbApi.h"

namespace db {

class StoreRequest;

enum class Isolation {
    Snapshot,        // concurrency
    TableStability,  // consistency: the tables it touches are reserved for it
    ReadCommitted,
};

class Transaction final {
public:
    explicit Transaction(Connection& connection, Isolation isolation = Isolation::Snapshot);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() noexcept;

    bool isActive() const { return bool(m_handle); }
    void start();  // an error if already active
    void ensureStarted() {
        if (!isActive()) start();
    }
    void commit();
    void commitRetaining();  // keeps the transaction and its open cursors alive
    void rollback();
    void rollbackQuietly() noexcept;

    Connection& connection() const { return m_connection; }
    Firebird::ITransaction* handle() const { return m_handle.get(); }
    // Counts the starts: tells a request still running in an earlier one of this object's
    // transactions from one running in the current.
    unsigned starts() const { return m_starts; }
    // A request running in this transaction is unwound before the transaction ends.
    void enlist(StoreRequest* request);
    void release(StoreRequest* request) noexcept;

private:
    void unwindRequests() noexcept;

    Connection& m_connection;
    Isolation m_isolation;
    FbRef<Firebird::ITransaction> m_handle;
    unsigned m_starts = 0;
    std::vector<StoreRequest*> m_requests;
};

}  // namespace db
