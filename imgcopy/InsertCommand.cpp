/*
 * Wraps a db::Statement for an INSERT. setSql drops any earlier preparation, and prepare compiles
 * against the command's own transaction. Parameters are found by upper-cased name and filled in
 * the statement's input buffer, and execute starts the transaction if needed before running.
 */
#include "InsertCommand.h"

#include <ibase.h>

#include <cstring>

InsertCommand::InsertCommand(db::Connection& connection, db::Transaction& transaction)
    : m_connection(connection), m_transaction(transaction), m_statement(connection) {}

void InsertCommand::setSql(const QString& sql) {
    m_sql = sql;
    m_statement.reset();
}

void InsertCommand::prepare() { m_statement.prepare(m_transaction, m_sql); }

int InsertCommand::paramIndex(const QString& name) {
    // ":image_id" and "IMAGE_ID" find the same parameter; an index past the input buffer's columns
    // counts as not found.
    const int index = int(m_statement.paramNames().indexOf(name.toUpper()));
    if (index < 0 || index >= m_statement.input().columnCount())
        m_connection.raise(db::DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name)));
    return index;
}

void InsertCommand::setValue(int index, const QVariant& value) {
    m_statement.input().setValue(index, value, m_connection, m_transaction);
}

void InsertCommand::setBlobId(int index, ISC_QUAD id) {
    db::RowBuffer& row = m_statement.input();
    const db::Column& column = row.column(index);
    if (column.type != SQL_BLOB)
        m_connection.raise(db::DbError(QStringLiteral("Parameter %1 ist kein Blob").arg(index + 1)));
    // Writes the blob id into the buffer and clears the null indicator, so the picture's bytes
    // never pass here.
    std::memcpy(row.data() + column.offset, &id, sizeof id);
    const short notNull = 0;
    std::memcpy(row.data() + column.nullOffset, &notNull, sizeof notNull);
}

void InsertCommand::execute() {
    m_transaction.ensureStarted();
    m_statement.execute(m_transaction);
}
