/*
 * Drives a Statement through one result set. open starts the transaction, prepares only when the
 * SQL changed or was never prepared, binds the named parameters and fetches the first row at once;
 * next fetches one more row until eof. Fields read the statement's shared output buffer, so each
 * shows the row fetched last. Changing the SQL closes the open cursor first.
 */
#include "db/Query.h"

namespace db {

Query::Query(Connection& connection, Transaction* transaction)
    : m_connection(connection), m_transaction(transaction), m_statement(connection) {}

// A destructor must not throw, so a failing close, including its auto-commit, is dropped here.
Query::~Query() {
    try {
        close();
    } catch (...) {
    }
}

void Query::setSql(const QString& sql) {
    close();
    m_sql = sql;
    m_dirty = true;
}

void Query::addSql(const QString& line) {
    close();
    if (!m_sql.isEmpty()) m_sql += u'\n';
    m_sql += line;
    m_dirty = true;
}

Transaction& Query::transaction() const {
    return m_transaction ? *m_transaction : m_connection.defaultTransaction();
}

void Query::open() {
    close();
    Transaction& t = transaction();
    t.ensureStarted();
    if (m_dirty || !m_statement.isPrepared()) {
        m_statement.prepare(t, m_sql);
        m_dirty = false;
    }
    m_statement.bind(m_params, t);
    m_cursor = m_statement.openCursor(t);
    m_fetched = 0;
    m_eof = false;
    fetch();
}

void Query::fetch() {
    Status st;
    const int rc = m_cursor->fetchNext(&st, m_statement.output().data());
    // A connection shut down (Ctrl-C) answers with the OK code and the error in the status
    // only: the status decides first, or the last row would come again and again.
    if (rc == Firebird::IStatus::RESULT_OK && !st.failed()) {
        ++m_fetched;
        return;
    }
    // eof is set before the status is checked, so a raised error still leaves the query at its
    // end.
    m_eof = true;
    m_connection.check(st);
}

void Query::next() {
    if (!isOpen() || m_eof) return;
    fetch();
}

void Query::close() {
    if (!m_cursor) return;
    m_eof = true;
    Status st;
    // The engine's close runs only while both connection and transaction are alive; once it
    // succeeds, the interface has been released by close itself, so take() drops ownership;
    // otherwise reset releases it.
    if (m_connection.isConnected() && transaction().isActive()) {
        m_cursor->close(&st);
        if (!st.failed()) m_cursor.take();
    }
    m_cursor.reset();
    // Only the connection's default transaction is committed, never one passed in.
    if (m_autoCommit && !m_transaction && transaction().isActive()) transaction().commit();
}

int Query::fieldCount() const { return m_statement.isPrepared() ? m_statement.output().columnCount() : 0; }

Field Query::field(int index) const {
    auto& row = m_statement.output();
    if (index < 0 || index >= row.columnCount())
        m_connection.raise(
            DbError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(index)));
    return Field(row, index, m_connection, &transaction());
}

std::optional<Field> Query::findField(const QString& name) const {
    auto& row = m_statement.output();
    const int index = row.indexOf(name);
    if (index < 0) return std::nullopt;
    return Field(row, index, m_connection, &transaction());
}

Field Query::fieldByName(const QString& name) const {
    if (auto f = findField(name)) return *f;
    m_connection.raise(DbError(QStringLiteral("Feld '%1' nicht gefunden").arg(name)));
}

bool Query::locate(const QString& column, const QVariant& value, bool caseInsensitive) {
    const Field f = fieldByName(column);
    // The search starts at the current row and stops on the match; without one it ends at eof. The
    // case-insensitive comparison applies only when the column's value is a QString.
    for (; !m_eof; next()) {
        const QVariant v = f.value();
        if (caseInsensitive && v.typeId() == QMetaType::QString) {
            if (v.toString().compare(value.toString(), Qt::CaseInsensitive) == 0) return true;
        } else if (v == value) {
            return true;
        }
    }
    return false;
}

}  // namespace db
