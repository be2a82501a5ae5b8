/*
 * Wraps an engine transaction handle. start() builds the transaction parameter buffer from the
 * isolation and the connection's read-only flag. commit, commitRetaining and rollback first unwind
 * the store requests enlisted in it. The object registers with its connection for its whole
 * lifetime, and the destructor rolls back quietly.
 */
#include "db/Transaction.h"

#include <ibase.h>

#include <algorithm>
#include <vector>

#include "db/StoreRequest.h"

namespace db {

Transaction::Transaction(Connection& connection, Isolation isolation)
    : m_connection(connection), m_isolation(isolation) {
    m_connection.attach(this);
}

Transaction::~Transaction() noexcept {
    rollbackQuietly();
    m_connection.detach(this);
}

void Transaction::start() {
    if (isActive()) m_connection.raise(DbError(QStringLiteral("Die Transaktion ist bereits aktiv")));
    m_connection.requireConnected();
    std::vector<unsigned char> tpb{isc_tpb_version3};
    switch (m_isolation) {
        case Isolation::Snapshot:
            tpb.push_back(isc_tpb_concurrency);
            break;
        case Isolation::TableStability:
            tpb.push_back(isc_tpb_consistency);
            break;
        case Isolation::ReadCommitted:
            tpb.push_back(isc_tpb_read_committed);
            // Reads the newest committed version of a record instead of waiting for an uncommitted
            // one.
            tpb.push_back(isc_tpb_rec_version);
            break;
    }
    tpb.push_back(m_connection.readOnly() ? isc_tpb_read : isc_tpb_write);
    // A lock conflict waits for the other transaction instead of failing at once.
    tpb.push_back(isc_tpb_wait);
    Status st;
    Firebird::ITransaction* t =
        m_connection.attachment()->startTransaction(&st, unsigned(tpb.size()), tpb.data());
    m_connection.check(st);
    m_handle.reset(t);
    // Counted only after a successful start, so starts() tells a request which start it ran in.
    ++m_starts;
}

void Transaction::enlist(StoreRequest* request) {
    // Enlisting twice keeps a single entry.
    if (std::find(m_requests.begin(), m_requests.end(), request) == m_requests.end())
        m_requests.push_back(request);
}

void Transaction::release(StoreRequest* request) noexcept { std::erase(m_requests, request); }

void Transaction::unwindRequests() noexcept {
    while (!m_requests.empty()) m_requests.back()->unwind();  // each releases itself
}

void Transaction::commit() {
    if (!isActive()) return;
    unwindRequests();
    Status st;
    m_handle->commit(&st);
    m_connection.check(st);
    // If check() raises, take() is not reached and the handle stays, so the transaction is still
    // active.
    m_handle.take();  // released by the successful commit
}

void Transaction::commitRetaining() {
    if (!isActive()) return;
    unwindRequests();
    Status st;
    m_handle->commitRetaining(&st);
    // The handle is kept: the same transaction goes on.
    m_connection.check(st);
}

void Transaction::rollback() {
    if (!isActive()) return;
    unwindRequests();
    Status st;
    m_handle->rollback(&st);
    if (st.failed()) {
        // On a failed rollback the handle is released before the error is raised, so the object is
        // inactive afterwards.
        m_handle.reset();
        m_connection.raise(st.error());
    }
    m_handle.take();
}

// Like rollback(), but the error is swallowed, for use in the destructor.
void Transaction::rollbackQuietly() noexcept {
    if (!isActive()) return;
    unwindRequests();
    Status st;
    m_handle->rollback(&st);
    if (st.failed())
        m_handle.reset();
    else
        m_handle.take();
}

}  // namespace db
