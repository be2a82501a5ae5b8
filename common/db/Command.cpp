/*
 * Runs one SQL text with named parameters through a Statement, in either the transaction it was
 * given or the connection's default one. Changing the text or the parameter check marks the
 * command dirty, and the next run prepares it again. Each run goes through bound(), which prepares
 * if needed, starts the transaction and binds the parameters before executing. Auto-commit only
 * applies when no transaction was given. The free functions execute and executeCommitted are built
 * on a local Command.
 */
#include "db/Command.h"

#include "db/Transaction.h"

namespace db {

Command::Command(Connection& connection, Transaction* transaction)
    : m_connection(connection), m_transaction(transaction), m_statement(connection) {}

Transaction& Command::transaction() const {
    // The default is looked up on every call, so a later setDefaultTransaction on the connection
    // changes where an unbound command runs.
    return m_transaction ? *m_transaction : m_connection.defaultTransaction();
}

void Command::setSql(const QString& sql) {
    m_sql = sql;
    m_dirty = true;
}

void Command::addSql(const QString& line) {
    // An empty text gets no leading newline, so addSql("A") then addSql("B") gives "A\nB".
    if (!m_sql.isEmpty()) m_sql += u'\n';
    m_sql += line;
    m_dirty = true;
}

void Command::prepare() {
    m_statement.prepare(transaction(), m_sql, m_paramCheck);
    m_dirty = false;
}

Transaction& Command::bound() {
    // isPrepared is false while the command is dirty, so changed text or a changed parameter check
    // is prepared again here.
    if (!isPrepared()) prepare();
    Transaction& t = transaction();
    // The parameters are bound with this transaction, so it is started before bind.
    t.ensureStarted();
    m_statement.bind(m_params, t);
    return t;
}

void Command::execute() {
    Transaction& t = bound();
    m_statement.execute(t);
    // A command given its own transaction never commits it; only the default transaction is
    // committed here.
    if (m_autoCommit && !m_transaction) t.commit();
}

void Command::executeDroppingRows() {
    Transaction& t = bound();
    // A statement without a result set just executes; one with a result set opens a cursor and
    // fetches every row.
    if (!m_statement.hasResultSet()) {
        m_statement.execute(t);
    } else {
        FbRef<Firebird::IResultSet> cursor = m_statement.openCursor(t);
        Status st;
        // The status decides: a connection shut down answers with the OK code (Query.cpp).
        while (cursor->fetchNext(&st, m_statement.output().data()) == Firebird::IStatus::RESULT_OK &&
               !st.failed()) {
        }
        // A fetch error ends the loop and is raised here, through onError.
        m_connection.check(st);
        cursor->close(&st);
        m_connection.check(st);
        cursor.take();  // released by the successful close
    }
    if (m_autoCommit && !m_transaction) t.commit();
}

std::optional<Field> Command::findResult(const QString& name) const {
    const int index = m_statement.output().indexOf(name);
    if (index < 0) return std::nullopt;
    return Field(m_statement.output(), index, m_connection, &transaction());
}

namespace {

void run(Command& command, const QString& sql, const QVariantMap& params) {
    command.setSql(sql);
    // Without parameters the check is off, so PSQL ":name" variables in the text reach the engine
    // untouched.
    command.setParamCheck(!params.isEmpty());
    for (auto it = params.begin(); it != params.end(); ++it) command.param(it.key()) = it.value();
    command.execute();
}

}  // namespace

void execute(Connection& connection, const QString& sql, const QVariantMap& params) {
    Command command(connection);
    run(command, sql, params);
}

void executeCommitted(Connection& connection, const QString& sql) {
    Transaction t(connection);
    Command command(connection, &t);
    run(command, sql, {});
    // The command's transaction is explicit, so auto-commit never applies and the commit happens
    // here.
    t.commit();
}

}  // namespace db
