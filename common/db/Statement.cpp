/*
 * Prepares SQL on the connection's attachment and runs it with parameter and result buffers laid
 * out from the statement's metadata. prepare must come first. bind then fills the input buffer by
 * parameter name, followed by openCursor for statements with a result set or execute for the rest.
 */
#include "db/Statement.h"

#include <ibase.h>

namespace db {

void Statement::prepare(Transaction& transaction, const QString& sql, bool parseParams) {
    // The old statement is dropped first, so a failed prepare leaves the object unprepared instead
    // of holding the previous statement.
    reset();
    m_connection.requireConnected();
    // The engine prepares within a transaction handle, so the transaction is started here if it is
    // not running yet.
    transaction.ensureStarted();
    const ParsedSql parsed = parseParams ? parseNamedParams(sql) : ParsedSql{sql, {}};
    Status st;
    Firebird::IStatement* s = m_connection.attachment()->prepare(
        &st, transaction.handle(), 0, m_connection.encodeText(parsed.sql).constData(),
        unsigned(m_connection.dialect()), Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    m_connection.check(st);
    m_statement.reset(s);
    m_type = m_statement->getType(&st);
    m_connection.check(st);
    FbRef<Firebird::IMessageMetadata> in(m_statement->getInputMetadata(&st));
    m_connection.check(st);
    FbRef<Firebird::IMessageMetadata> out(m_statement->getOutputMetadata(&st));
    m_connection.check(st);
    m_input.describe(in.get(), m_connection);
    m_output.describe(out.get(), m_connection);
    // Parameters the engine leaves unnamed take the parsed names by position: for "where id =
    // :id", parameter 0 becomes "id".
    m_paramNames = parsed.names;
    for (int i = 0; i < m_input.columnCount() && i < m_paramNames.size(); ++i)
        if (m_input.column(i).name.isEmpty()) m_input.setColumnName(i, m_paramNames[i]);
}

void Statement::reset() {
    m_statement.reset();
    m_input.clear();
    m_output.clear();
    m_paramNames.clear();
}

bool Statement::hasResultSet() const {
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

void Statement::bind(const ParamValues& values, Transaction& transaction) {
    for (int i = 0; i < m_input.columnCount(); ++i) {
        // Parameters beyond the parsed names look up an empty name.
        const QString name = i < m_paramNames.size() ? m_paramNames[i] : QString();
        m_input.setValue(i, values.value(name), m_connection, transaction);
    }
}

FbRef<Firebird::IResultSet> Statement::openCursor(Transaction& transaction) {
    Status st;
    Firebird::IResultSet* rs = m_statement->openCursor(&st, transaction.handle(), m_input.metadata(),
                                                       m_input.data(), m_output.metadata(), 0);
    m_connection.check(st);
    return FbRef<Firebird::IResultSet>(rs);
}

void Statement::execute(Transaction& transaction) {
    Status st;
    const bool hasOutput = m_output.columnCount() > 0;
    // With no output columns, both the output metadata and the buffer are passed as null.
    m_statement->execute(&st, transaction.handle(), m_input.metadata(), m_input.data(),
                         hasOutput ? m_output.metadata() : nullptr, hasOutput ? m_output.data() : nullptr);
    m_connection.check(st);
}

}  // namespace db
