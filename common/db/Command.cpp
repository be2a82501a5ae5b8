#include "db/Command.h"

namespace db {

Command::Command(Connection& connection, Transaction* transaction)
    : m_connection(connection), m_transaction(transaction), m_statement(connection) {}

Transaction& Command::transaction() const {
    return m_transaction ? *m_transaction : m_connection.defaultTransaction();
}

void Command::setSql(const QString& sql) {
    m_sql = sql;
    m_dirty = true;
}

void Command::addSql(const QString& line) {
    if (!m_sql.isEmpty()) m_sql += u'\n';
    m_sql += line;
    m_dirty = true;
}

void Command::prepare() {
    m_statement.prepare(transaction(), m_sql, m_paramCheck);
    m_dirty = false;
}

void Command::execute() {
    if (!isPrepared()) prepare();
    Transaction& t = transaction();
    t.ensureStarted();
    m_statement.bind(m_params, t);
    m_statement.execute(t);
    if (m_autoCommit && !m_transaction) t.commit();
}

std::optional<Field> Command::findResult(const QString& name) const {
    const int index = m_statement.output().indexOf(name);
    if (index < 0) return std::nullopt;
    return Field(m_statement.output(), index, m_connection, &transaction());
}

}  // namespace db
