// Runs an isql-style SQL script on one connection inside one transaction. The text is
// split by SqlSplitter; this class only carries out the items, so the two are tested
// apart. It serves the copy programs (before-execute event with omit flag, on-error
// event with an action) and the structure updater (on-error event with the error's
// details and a raise flag), in one class.
//
// Behaviour of a run (execute):
// - The terminator set with setTerminator() is the first one of every run; SET TERM in
//   the script changes it for the rest of that run only.
// - Statements go to the engine as written: no ":name" parameters (PSQL variables stay).
//   They run in transaction() (the connection's default transaction when none is set),
//   which is started if it is not active. The runner never ends it by itself, except:
//   - COMMIT [WORK] / ROLLBACK [WORK] in the script commit (roll back) what came before
//     and start the same transaction object again, so that the caller's own commit after
//     the run still finds an active transaction. COMMIT RETAIN keeps the transaction;
//     ROLLBACK RETAIN rolls back and starts again, as ROLLBACK does.
//   - SET AUTODDL ON: every statement that ran without error is committed at once the
//     same way (commit and start again); any other word switches this off. Off at the
//     start of every run.
// - A SELECT is fetched to its end, as isql does, and its rows are dropped.
// - SET SQL DIALECT n / SET SQLDIALECT n sets the connection's dialect for the following
//   statements; the connection gets its former dialect back when the run ends.
// - SET IGNOREEXCEPTCNT n: the next n statements that fail do not stop the script. The
//   error handlers are still called for each of them, with the action Continue and the
//   raise flag off. 0 at the start of every run.
// - SET BLOBDISPLAY, COUNT, ECHO, LIST, NAMES, PLAN, STATS, TIME are accepted and ignored.
// - Errors of a statement: the connection's onError has already run (as for every
//   database error); then onError of the runner, then onStatementError. Without any
//   handler the error is thrown (db::DbError) and the run ends there.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "AnsiCodec.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Transaction.h"

class ScriptRunner final {
public:
    // What happens after a failing statement.
    enum class ErrorAction {
        Fail,      // the error is thrown out of execute() (the default)
        Abort,     // the run ends at this statement and execute() returns normally
        Continue,  // the statement is skipped and the run goes on
    };

    // The error in the form the structure updater writes to its log.
    struct ErrorDetails {
        qint32 errorCode = 0;         // Firebird error number (isc_*); 0 for errors of our own
        QStringList messageLines;     // the error status as the client library words it
        QStringList errorCodeLines;   // every error code of the status vector, one per line, in decimal
        qint32 sqlCode = 0;           // the client library's SQL code of the status
        QStringList sqlMessageLines;  // the client library's text for that SQL code
        QString sqlState;             // the status's SQLSTATE; empty for errors of our own
        QStringList statementLines;   // the failing statement, line by line
    };

    explicit ScriptRunner(db::Connection& connection, db::Transaction* transaction = nullptr);
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // --- SQL text ---
    void clear();
    void add(const QString& line);  // one more line of text (may itself hold line breaks)
    // Replaces the text with the file's (byte-order mark or the ANSI code page). Throws
    // std::runtime_error "Datei %s konnte nicht geöffnet werden".
    void loadFromFile(const QString& path, const AnsiCodec& codec = AnsiCodec());
    QString text() const;  // the lines joined with "\n"
    const QStringList& lines() const { return m_lines; }

    // --- settings ---
    void setTerminator(const QString& terminator);  // throws std::invalid_argument when empty
    const QString& terminator() const { return m_terminator; }
    void setConnection(db::Connection& connection);
    db::Connection& connection() const { return *m_connection; }
    // Null: the connection's default transaction at the time of the run.
    void setTransaction(db::Transaction* transaction) { m_transaction = transaction; }
    db::Transaction& transaction() const;
    // Every statement in a transaction of its own, as SET AUTODDL ON does for the whole text
    // (stays in effect for every run until switched off): a statement whose work the engine
    // checks only at the commit (a foreign key on existing rows) fails on its own, and one
    // that failed leaves the others in place. A failed commit is undone and reported as the
    // statement's error.
    void setCommitEach(bool on) { m_commitEach = on; }
    // The line of the script where the statement being run (or the one that failed) begins.
    int currentLine() const { return m_currentLine; }

    // --- events ---
    // Before each statement, COMMIT and ROLLBACK included (not before the SET commands
    // that the runner handles itself): the statement text; setting omit skips it.
    std::function<void(const QString& statement, bool& omit)> beforeExecute;
    // Copy programs: the error and the statement text; the action starts as Fail
    // (Continue within SET IGNOREEXCEPTCNT).
    std::function<void(const db::DbError& error, const QString& statement, ErrorAction& action)> onError;
    // Updater: the error's details; raise starts set (cleared within SET IGNOREEXCEPTCNT).
    // Leaving it set throws the error after the handler; clearing it goes on with the next
    // statement. Called after onError, and only when onError did not choose Abort.
    std::function<void(const ErrorDetails& details, bool& raise)> onStatementError;

    // Runs the whole text. Throws db::DbError as described above.
    void execute();

    // The details of an error for onStatementError (also useful for transaction errors).
    static ErrorDetails details(const db::DbError& error, const QString& statement);

private:
    // False when the run is to end here.
    bool runStatement(const QString& statement);
    void perform(const QString& statement);
    void restartTransaction(bool commit);

    db::Connection* m_connection;
    db::Transaction* m_transaction;
    QStringList m_lines;
    QString m_terminator = QStringLiteral(";");
    // State of one run.
    bool m_autoDdl = false;
    int m_ignoreErrors = 0;
    int m_currentLine = 0;
    bool m_commitEach = false;
};
