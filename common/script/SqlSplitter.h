// Splits the text of an isql-style SQL script into statements and the client commands
// that the script runner handles itself (SET TERM, SET AUTODDL, SET SQL DIALECT, ...).
// It only reads text: executing the items is the job of the script runner, so this
// class can be tested and fuzzed without a database.
//
// Rules:
// - A statement ends at the current terminator outside of '...' strings ('' escapes),
//   "..." identifiers, -- line comments and /* */ block comments. Quotes and comments
//   take precedence over the terminator. A terminator that begins or ends with a
//   letter, digit, '_' or '$' is only recognised as a whole word; letters in it match
//   in any case.
// - The text of an item runs from its first to its last token: leading and trailing
//   blanks and comments are dropped, comments between tokens are kept (Firebird
//   accepts them). Line ends inside the text are written as "\n", whatever the script
//   used (CR LF, CR or LF). The line number is that of the first token.
// - With the terminator ";" the body of CREATE / ALTER / RECREATE / CREATE OR ALTER
//   PROCEDURE, TRIGGER, FUNCTION, PACKAGE [BODY] and of EXECUTE BLOCK stays one
//   statement: after the word AS (outside parentheses) a ";" ends the statement only
//   when it follows the END that closes the outermost BEGIN (CASE ... END is counted
//   as well). Local sub-routines followed by their own ";" are not recognised; scripts
//   with such bodies should use SET TERM. Any other terminator needs no such tracking.
// - Client commands are recognised case-insensitively by their leading words.
//   "SET TERM x" ends at the old terminator ("SET TERM ^ ;", "SET TERM ^;" and, under
//   "^", "SET TERM ; ^" or "SET TERM ;^") and changes the terminator for everything
//   after it. A command whose arguments do not fit (no number after SET SQL DIALECT,
//   words after SET TERM's argument, ...) is returned as an ordinary statement, so the
//   database reports it as an error. Other SET statements (SET GENERATOR, SET
//   STATISTICS, ...) are ordinary statements too.
// - Statements with nothing but blanks and comments are skipped. A last statement
//   without its terminator, or cut off inside a string or comment, is still returned.
#pragma once

#include <QList>
#include <QString>
#include <optional>

struct ScriptItem {
    enum class Kind {
        Statement,             // SQL for the database
        SetTerm,               // SET TERM: `terminator` holds the new terminator
        SetAutoDdl,            // SET AUTODDL: `on` is true only for the word ON
        SetDialect,            // SET SQL DIALECT n or SET SQLDIALECT n: `number` (not checked for 1..3)
        SetIgnoreExceptCount,  // SET IGNOREEXCEPTCNT n: `number` (0 means none)
        Ignored,               // SET BLOBDISPLAY, COUNT, ECHO, LIST, NAMES, PLAN, STATS, TIME
    };

    Kind kind = Kind::Statement;
    QString text;  // as written, without terminator, see above
    int line = 0;  // 1-based line of the first token
    QString terminator;
    bool on = false;
    int number = 0;
};

class SqlSplitter final {
public:
    // Throws std::invalid_argument for an empty terminator.
    SqlSplitter(QString script, QString terminator);

    // The next item, or nothing at the end of the script. SET TERM is already in effect
    // for the items after it.
    std::optional<ScriptItem> next();

    const QString& terminator() const { return m_terminator; }

private:
    struct Scan;

    bool atTerminator(qsizetype pos) const;
    std::optional<ScriptItem> trySetTerm(qsizetype start);
    qsizetype scanStatement(qsizetype start, Scan& scan) const;
    int lineAt(qsizetype pos);

    QString m_text;
    QString m_terminator;
    qsizetype m_pos = 0;
    qsizetype m_linePos = 0;
    int m_line = 1;
};

// The whole script at once; the first terminator is `terminator`.
QList<ScriptItem> SplitScript(const QString& script, const QString& terminator);

// Transaction control statements, which the script runner performs on its own
// transaction instead of sending them. Leading comments are skipped.
enum class TransactionCommand { None, Commit, CommitRetaining, Rollback, RollbackRetaining };
TransactionCommand transactionCommand(const QString& statement);
// COMMIT [WORK] [RETAIN [SNAPSHOT]].
bool isCommit(const QString& statement);
// ROLLBACK [WORK] [RETAIN]; not ROLLBACK TO SAVEPOINT, which keeps the transaction.
bool isRollback(const QString& statement);
