/*
 * Calls a stored procedure by name. prepare() reads the procedure's input parameter names from
 * rdb$procedure_parameters, ordered by parameter number, and prepares an execute procedure
 * statement with one named mark per input. param() hands out value slots in m_params, keyed by
 * name; execute() binds them to the statement and runs it in the given transaction or, without
 * one, in the connection's default transaction. Outputs are read by name from the statement's
 * output buffer after execute. setName() drops the statement and every value, so the next execute
 * prepares again.
 */
#include "db/StoredProc.h"

#include "db/Query.h"

namespace db {

StoredProc::StoredProc(Connection& connection, Transaction* transaction)
    : m_connection(connection), m_transaction(transaction), m_statement(connection) {}

Transaction& StoredProc::transaction() const {
    return m_transaction ? *m_transaction : m_connection.defaultTransaction();
}

void StoredProc::setName(const QString& name) {
    m_name = name;
    m_statement.reset();
    m_inputs.clear();
    m_params.clear();
}

void StoredProc::prepare() {
    m_inputs.clear();
    {
        Query q(m_connection, &transaction());
        q.setSql(QStringLiteral(
            "select trim(rdb$parameter_name) from rdb$procedure_parameters "
            "where rdb$procedure_name = :NAME and rdb$parameter_type = 0 order by rdb$parameter_number"));
        // The name is compared upper-cased, the form in which the engine keeps unquoted procedure
        // names.
        q.param(QStringLiteral("NAME")) = m_name.toUpper();
        for (q.open(); !q.eof(); q.next()) m_inputs << q.field(0).asString();
    }
    QStringList marks;
    for (const QString& input : m_inputs) marks << QLatin1Char(':') + input;
    const QString call = marks.isEmpty()
                             ? QStringLiteral("execute procedure %1").arg(m_name)
                             : QStringLiteral("execute procedure %1(%2)").arg(m_name, marks.join(u','));
    m_statement.prepare(transaction(), call);
}

bool StoredProc::hasParam(const QString& name) const {
    return m_inputs.contains(name, Qt::CaseInsensitive) || m_statement.output().indexOf(name) >= 0;
}

QVariant& StoredProc::param(const QString& name) {
    if (!m_inputs.contains(name, Qt::CaseInsensitive))
        m_connection.raise(DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name)));
    return m_params[name];
}

void StoredProc::execute() {
    // After setName() the first execute prepares lazily, so the input list is read anew.
    if (!isPrepared()) prepare();
    Transaction& t = transaction();
    t.ensureStarted();
    m_statement.bind(m_params, t);
    m_statement.execute(t);
    // Commits only when no transaction was given; a transaction passed in is left to its owner to
    // end.
    if (m_autoCommit && !m_transaction) t.commit();
}

Field StoredProc::output(const QString& name) const {
    const int index = m_statement.output().indexOf(name);
    if (index < 0) m_connection.raise(DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name)));
    return Field(m_statement.output(), index, m_connection, &transaction());
}

}  // namespace db
