/*
 * Runs a select on a cursor of its own. open prepares once, opens and fetches the first row into
 * the statement's output buffer, and next fetches on. Blob columns are read as raw ids from that
 * buffer. The transaction is the given one, or else the connection's default, looked up on each
 * use.
 */
#include "SourceCursor.h"

#include <cstring>

SourceCursor::SourceCursor(db::Connection& connection, db::Transaction* transaction)
    : m_connection(connection), m_transaction(transaction), m_statement(connection) {}

SourceCursor::~SourceCursor() { close(); }

db::Transaction& SourceCursor::transaction() const {
    return m_transaction ? *m_transaction : m_connection.defaultTransaction();
}

void SourceCursor::setSql(const QString& sql) {
    close();
    m_sql = sql;
    m_statement.reset();
}

void SourceCursor::open() {
    close();
    db::Transaction& t = transaction();
    t.ensureStarted();
    // Prepared only once per SQL text; setSql resets it.
    if (!m_statement.isPrepared()) m_statement.prepare(t, m_sql, false);
    m_cursor = m_statement.openCursor(t);
    m_eof = false;
    fetch();
}

void SourceCursor::fetch() {
    db::Status st;
    const int rc = m_cursor->fetchNext(&st, m_statement.output().data());
    // Any other result, end of data or error, sets eof; check then acts on an error in the status.
    if (rc == Firebird::IStatus::RESULT_OK) return;
    m_eof = true;
    m_connection.check(st);
}

void SourceCursor::next() {
    if (isOpen() && !m_eof) fetch();
}

void SourceCursor::close() {
    m_eof = true;
    if (!m_cursor) return;
    // A cursor whose transaction or attachment is gone can only be forgotten.
    if (m_connection.isConnected() && transaction().isActive()) {
        db::Status st;
        m_cursor->close(&st);
        // A successful close frees the Firebird object, so take() forgets it before reset(); after
        // a failed close, reset() releases it.
        if (!st.failed()) m_cursor.take();
    }
    m_cursor.reset();
}

int SourceCursor::indexOf(const QString& name) const {
    const int index = m_statement.output().indexOf(name);
    if (index < 0) m_connection.raise(db::DbError(QStringLiteral("Feld '%1' nicht gefunden").arg(name)));
    return index;
}

db::Field SourceCursor::field(int index) const {
    return db::Field(m_statement.output(), index, m_connection, &transaction());
}

ISC_QUAD SourceCursor::blobId(int index) {
    db::RowBuffer& row = m_statement.output();
    ISC_QUAD id;
    std::memcpy(&id, row.data() + row.column(index).offset, sizeof id);
    return id;
}
