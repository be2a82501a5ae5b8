/*
 * Carries out an SQL script on a connection, one item at a time as SqlSplitter returns them.
 * execute resets the per-run state and saves the connection's dialect for the length of the run.
 * Statements pass through runStatement, which applies beforeExecute, the ignore count and both
 * error handlers. perform then either handles COMMIT and ROLLBACK itself or runs the SQL through a
 * db::Command, and commits afterwards under commit-each or AUTODDL. details turns a db::DbError
 * into the lines that onStatementError gets.
 */
#include "ScriptRunner.h"

#include <ibase.h>

#include <QRegularExpression>
#include <stdexcept>

#include "SqlSplitter.h"
#include "TextFile.h"
#include "db/Command.h"
#include "db/FbApi.h"

namespace {

// A run may switch the dialect; the connection gets its own back afterwards.
class DialectGuard final {
public:
    // Saves the dialect when it is built and sets it back in the destructor, so the dialect is
    // restored on any exit from execute: the end of the text, an Abort return or a thrown DbError.
    // Copying is deleted so the dialect is set back only once.
    explicit DialectGuard(db::Connection& connection)
        : m_connection(connection), m_dialect(connection.dialect()) {}
    DialectGuard(const DialectGuard&) = delete;
    DialectGuard& operator=(const DialectGuard&) = delete;
    ~DialectGuard() { m_connection.setDialect(m_dialect); }

private:
    db::Connection& m_connection;
    int m_dialect;
};

QStringList splitLines(const QString& text) {
    // "\r\n" comes first among the alternatives, so a CRLF counts as one line break and not two.
    // Example: "a\r\nb" gives ["a", "b"] with no empty line between them.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

// The client library's wording of an SQL code.
QStringList sqlCodeText(qint32 sqlCode) {
    // A code of 0 gives no text, and the client library is not called.
    if (sqlCode == 0) return {};
    // The buffer starts zeroed, so the text ends in a zero byte even when the library writes
    // nothing.
    char buffer[1024] = {};
    isc_sql_interprete(short(sqlCode), buffer, short(sizeof buffer));
    const QString text = QString::fromUtf8(buffer).trimmed();
    // Splitting an empty string would give one empty line, so an empty list is returned for it.
    return text.isEmpty() ? QStringList() : splitLines(text);
}

}  // namespace

ScriptRunner::ScriptRunner(db::Connection& connection, db::Transaction* transaction)
    : m_connection(&connection), m_transaction(transaction) {}

void ScriptRunner::clear() { m_lines.clear(); }

void ScriptRunner::add(const QString& line) { m_lines.append(line); }

void ScriptRunner::loadFromFile(const QString& path, const AnsiCodec& codec) {
    m_lines = SplitLines(ReadTextFile(path, codec));
}

// The lines are joined with '\n', so the line breaks inside text passed to add() are kept and the
// splitter sees one text.
QString ScriptRunner::text() const { return m_lines.join(u'\n'); }

void ScriptRunner::setTerminator(const QString& terminator) {
    // The check comes before the assignment, so an empty terminator leaves the current one in
    // place.
    if (terminator.isEmpty()) throw std::invalid_argument("empty statement terminator");
    m_terminator = terminator;
}

void ScriptRunner::setConnection(db::Connection& connection) { m_connection = &connection; }

db::Transaction& ScriptRunner::transaction() const {
    // The choice is made on each call, so with no transaction set the runner uses the default
    // transaction of the connection in use at that moment, including after setConnection.
    return m_transaction ? *m_transaction : m_connection->defaultTransaction();
}

void ScriptRunner::execute() {
    // Built first, so the dialect saved is the one from before any SET SQL DIALECT in the script.
    const DialectGuard dialect(*m_connection);
    // These two are reset on every run, but m_commitEach is not.
    m_autoDdl = false;
    m_ignoreErrors = 0;
    // The splitter gets a copy of the text as it is now and starts with the terminator set on the
    // runner.
    SqlSplitter splitter(text(), m_terminator);
    while (const std::optional<ScriptItem> item = splitter.next()) {
        switch (item->kind) {
            case ScriptItem::Kind::Statement:
                // Set before the statement runs, so after a failure it still names the line where
                // the failed statement begins.
                m_currentLine = item->line;
                if (!runStatement(item->text)) return;
                break;
            case ScriptItem::Kind::SetAutoDdl:
                m_autoDdl = item->on;
                break;
            case ScriptItem::Kind::SetDialect:
                m_connection->setDialect(item->number);
                break;
            case ScriptItem::Kind::SetIgnoreExceptCount:
                // A negative count is treated as 0.
                m_ignoreErrors = std::max(0, item->number);
                break;
            case ScriptItem::Kind::SetTerm:  // already in effect in the splitter
            case ScriptItem::Kind::Ignored:
                break;
        }
    }
}

bool ScriptRunner::runStatement(const QString& statement) {
    bool omit = false;
    if (beforeExecute) beforeExecute(statement, omit);
    // An omitted statement counts as a success: it is neither run nor handed to any error handler.
    if (omit) return true;
    try {
        perform(statement);
        return true;
    } catch (const db::DbError& error) {
        ErrorAction action = ErrorAction::Fail;
        // Each failing statement uses up one of the ignored errors, whatever the handlers then
        // choose. Example: with SET IGNOREEXCEPTCNT 2, the first two failures start as Continue
        // and the third starts as Fail.
        if (m_ignoreErrors > 0) {
            --m_ignoreErrors;
            action = ErrorAction::Continue;
        }
        // onError may set any of the three actions. Abort skips onStatementError.
        if (onError) onError(error, statement, action);
        if (action != ErrorAction::Abort && onStatementError) {
            // raise starts from the action, and the handler's answer becomes the new action: raise
            // set means Fail, cleared means Continue.
            bool raise = action == ErrorAction::Fail;
            onStatementError(details(error, statement), raise);
            action = raise ? ErrorAction::Fail : ErrorAction::Continue;
        }
        switch (action) {
            case ErrorAction::Fail:
                // A bare throw rethrows the caught DbError itself, not a copy cut down to the base
                // type.
                throw;
            case ErrorAction::Abort:
                return false;
            case ErrorAction::Continue:
                return true;
        }
        // Reached only for an action outside the three enumerators, and the error is rethrown.
        throw;
    }
}

void ScriptRunner::perform(const QString& statement) {
    db::Transaction& t = transaction();
    // Transaction commands are carried out here and are never sent to the engine as SQL.
    switch (transactionCommand(statement)) {
        case TransactionCommand::Commit:
            restartTransaction(true);
            return;
        case TransactionCommand::CommitRetaining:
            // Started first, so a COMMIT RETAIN before any other statement does not act on an
            // inactive transaction.
            t.ensureStarted();
            t.commitRetaining();
            return;
        case TransactionCommand::Rollback:
        case TransactionCommand::RollbackRetaining:
            restartTransaction(false);
            return;
        case TransactionCommand::None:
            break;
    }
    t.ensureStarted();
    // A SELECT runs to its end, as in isql: a selectable procedure does its work row by row.
    db::Command sql(*m_connection, &t);
    // Parameter checking is off so that colons in PSQL bodies reach the engine unchanged.
    sql.setParamCheck(false);
    sql.setSql(statement);
    sql.executeDroppingRows();
    // While AUTODDL is on, it already commits each statement, so commit-each steps aside.
    if (m_commitEach && !m_autoDdl) {
        try {
            t.commit();
        } catch (const db::DbError&) {
            // A failed commit is rolled back and the transaction started again, so the next
            // statements still have an active transaction. The rethrow sends the error to
            // runStatement's handling as this statement's error.
            t.rollbackQuietly();
            t.start();
            throw;
        }
        t.start();
    } else if (m_autoDdl) {
        restartTransaction(true);
    }
}

// Used by COMMIT, ROLLBACK and AUTODDL, and always ends and starts the same transaction object. If
// the commit or rollback throws, the transaction is not started again.
void ScriptRunner::restartTransaction(bool commit) {
    db::Transaction& t = transaction();
    if (commit)
        t.commit();
    else
        t.rollback();
    t.start();
}

// A static method: it uses only the error and the statement, not the state of any runner.
ScriptRunner::ErrorDetails ScriptRunner::details(const db::DbError& error, const QString& statement) {
    ErrorDetails d;
    d.errorCode = qint32(error.gdsCode());
    d.messageLines = splitLines(error.message());
    // Every status code becomes its own decimal line. When the status vector is empty, a non-zero
    // gdsCode becomes the only line. With neither, the list stays empty.
    for (const long code : error.statusCodes()) d.errorCodeLines << QString::number(code);
    if (d.errorCodeLines.isEmpty() && error.gdsCode() != 0)
        d.errorCodeLines << QString::number(error.gdsCode());
    d.sqlCode = error.sqlCode();
    d.sqlMessageLines = sqlCodeText(error.sqlCode());
    d.sqlState = error.sqlState();
    // An empty statement gives an empty list instead of one empty line.
    d.statementLines = statement.isEmpty() ? QStringList() : splitLines(statement);
    return d;
}
