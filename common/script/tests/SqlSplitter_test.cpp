/*
 * Checks the SQL script splitter, which turns script text and a starting terminator into
 * ScriptItems holding a kind, text, line and a payload for SET commands. Most tests pass table
 * rows to runCases, which renders each item with describe and compares the whole list, so a
 * mismatch shows every expected item at once. Other tests drive SqlSplitter step by step to watch
 * the terminator change between next() calls, and classify COMMIT and ROLLBACK texts. Some read
 * UDF declaration scripts installed on the machine. One test feeds the splitter pseudo-random
 * scripts built from tricky pieces.
 */
#include "SqlSplitter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One line per item: "<line>: <what>", so a table row shows kind, text and line at once.
std::string describe(const ScriptItem& item) {
    using Kind = ScriptItem::Kind;
    QString what;
    // The switch covers each Kind. A SetTerm row prints only the new terminator, not the command
    // text, so table rows cannot check that text; TerminatorPersistsBetweenItems checks it
    // directly.
    switch (item.kind) {
        case Kind::Statement:
            what = item.text;
            break;
        case Kind::SetTerm:
            what = QStringLiteral("TERM ") + item.terminator;
            break;
        case Kind::SetAutoDdl:
            // Only the flag is printed, so a row cannot tell ON from an unknown word: "Set AutoDDL
            // whatever" renders as AUTODDL OFF.
            what = item.on ? QStringLiteral("AUTODDL ON") : QStringLiteral("AUTODDL OFF");
            break;
        case Kind::SetDialect:
            what = QStringLiteral("DIALECT %1").arg(item.number);
            break;
        case Kind::SetIgnoreExceptCount:
            what = QStringLiteral("IGNOREEXCEPTCNT %1").arg(item.number);
            break;
        case Kind::Ignored:
            what = QStringLiteral("IGNORED ") + item.text;
            break;
    }
    return QStringLiteral("%1: %2").arg(item.line).arg(what).toStdString();
}

std::vector<std::string> describeAll(const QString& script, const QString& terminator) {
    std::vector<std::string> result;
    // SplitScript returns every item at once, in script order, so the vector order is the order
    // the splitter produced.
    for (const ScriptItem& item : SplitScript(script, terminator)) result.push_back(describe(item));
    return result;
}

// name labels the failure trace, terminator is the one in force at the start of the script, and
// want lists the rendered items in order; an empty want means the script yields no items at all.
struct Case {
    const char* name;
    const char* terminator;
    const char* script;
    std::vector<std::string> want;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The trace names the row, so a failure inside the loop reports which case broke, and
        // EXPECT lets the remaining rows still run.
        SCOPED_TRACE(c.name);
        // Comparing whole vectors checks the count and order of items as well as each one's text.
        EXPECT_EQ(describeAll(QString::fromUtf8(c.script), QString::fromUtf8(c.terminator)), c.want);
    }
}

}  // namespace

TEST(SqlSplitter, QuotesAndComments) {
    runCases({
        {"plain statements",
         ";",
         "select 1 from rdb$database;\nselect 2 from rdb$database;",
         {"1: select 1 from rdb$database", "2: select 2 from rdb$database"}},
        {"terminator in a string",
         ";",
         "insert into t values ('a;b');select 1;",
         {"1: insert into t values ('a;b')", "1: select 1"}},
        {"doubled quote inside a string",
         ";",
         "insert into t values ('it''s; here', 'x');",
         {"1: insert into t values ('it''s; here', 'x')"}},
        {"terminator in a quoted identifier",
         ";",
         "create table \"A;B\" (\"x\"\";\" int);",
         {"1: create table \"A;B\" (\"x\"\";\" int)"}},
        {"line comment inside", ";", "select 1 -- no; split\nfrom x;", {"1: select 1 -- no; split\nfrom x"}},
        {"block comment inside", ";", "select /* a;\n b; */ 1;", {"1: select /* a;\n b; */ 1"}},
        {"comments before a statement are dropped",
         ";",
         "-- header;\n/* block;\n */\n\n  select 1;",
         {"5: select 1"}},
        {"comments after the last token are dropped",
         ";",
         "select 1 /* tail; */ -- more\n;",
         {"1: select 1"}},
        {"quote inside a comment opens nothing",
         ";",
         "-- it's\nselect 1; /* don't */ select 2;",
         {"2: select 1", "2: select 2"}},
        {"comment markers inside a string",
         ";",
         "select '--', '/*' from x; select 2;",
         {"1: select '--', '/*' from x", "1: select 2"}},
        {"comment without blanks around it", ";", "select 1/*;*/+2--;\n;", {"1: select 1/*;*/+2"}},
        {"slash and minus alone", ";", "select 4/2-1 from x;", {"1: select 4/2-1 from x"}},
    });
}

// Blank or comment-only input yields no items, and an empty statement between terminators is
// skipped. A string or identifier left open keeps everything up to the end, including the
// terminator. An open block comment drops the rest of the script.
TEST(SqlSplitter, EmptyAndUnfinishedScripts) {
    runCases({
        {"empty script", ";", "", {}},
        {"only blanks and comments", ";", "  \n -- x;\n/* y; */\n\t", {}},
        {"empty statements are skipped", ";", ";;  ;\n-- c\n;select 1;;", {"3: select 1"}},
        {"last statement without terminator", ";", "select 1;\nselect 2\n  ", {"1: select 1", "2: select 2"}},
        {"unterminated string at the end",
         ";",
         "select 1;\nselect 'abc;",
         {"1: select 1", "2: select 'abc;"}},
        {"unterminated identifier at the end", ";", "select \"a;", {"1: select \"a;"}},
        {"unterminated comment swallows the rest", ";", "select 2 /* open; select 3;", {"1: select 2"}},
        {"unterminated comment alone", ";", "select 1; /* open ;", {"1: select 1"}},
        {"lone quote", ";", "'", {"1: '"}},
        {"terminator only", "^", "^", {}},
    });
}

TEST(SqlSplitter, LineEnds) {
    runCases({
        {"CR LF", ";", "select 1\r\nfrom a;\r\n\r\nselect 2;\r\n", {"1: select 1\nfrom a", "4: select 2"}},
        {"lone CR", ";", "select 1\rfrom a;\r\rselect 2;\r", {"1: select 1\nfrom a", "4: select 2"}},
        {"mixed", ";", "a\r\nb\rc\nd;\n\r\ne;", {"1: a\nb\nc\nd", "6: e"}},
        {"CR LF inside a string",
         ";",
         "select 'x\r\ny' from z;\r\nselect 3;",
         {"1: select 'x\ny' from z", "3: select 3"}},
        {"line comment ended by lone CR", ";", "-- c;\rselect 1;", {"2: select 1"}},
    });
}

// SET TERM takes exactly one argument and ends at the current terminator or at the end of the
// script; the new terminator applies from the next item on. In the first row the procedure's inner
// semicolons stay in its text because ^ is in force, and "SET TERM ; ^" must end with ^. A
// terminator made of letters only matches as a whole word, so "goal" does not end at "go".
TEST(SqlSplitter, SetTerm) {
    runCases({
        {"back and forth with blanks",
         ";",
         "SET TERM ^ ;\n"
         "CREATE PROCEDURE P AS\n"
         "BEGIN\n"
         "  IF (1 = 1) THEN\n"
         "  BEGIN\n"
         "    EXIT;\n"
         "  END\n"
         "END^\n"
         "SET TERM ; ^\n"
         "select 1;",
         {"1: TERM ^", "2: CREATE PROCEDURE P AS\nBEGIN\n  IF (1 = 1) THEN\n  BEGIN\n    EXIT;\n  END\nEND",
          "9: TERM ;", "10: select 1"}},
        {"old terminator right after the new one",
         ";",
         "set term ^;\nselect 1; select 2^\nset term ;^\nselect 3;",
         {"1: TERM ^", "2: select 1; select 2", "3: TERM ;", "4: select 3"}},
        {"multi-character terminator",
         ";",
         "SET TERM !! ;\nselect 1!!select ';'!!\nSET TERM ;!!\nselect 2;",
         {"1: TERM !!", "2: select 1", "2: select ';'", "3: TERM ;", "4: select 2"}},
        {"comment after the command",
         ";",
         "SET TERM ^;-- now caret\nselect 1^",
         {"1: TERM ^", "2: select 1"}},
        {"comment between the words", ";", "SET /* x */ TERM ^ ;select 1^", {"1: TERM ^", "1: select 1"}},
        {"at the end of the script", ";", "select 1;\nSET TERM ^", {"1: select 1", "2: TERM ^"}},
        {"set term to the same terminator", ";", "SET TERM ;\nselect 1;", {"1: TERM ;", "2: select 1"}},
        {"words after the argument make it a statement",
         ";",
         "SET TERM ^ now;select 1;",
         {"1: SET TERM ^ now", "1: select 1"}},
        {"no argument makes it a statement", ";", "SET TERM", {"1: SET TERM"}},
        {"TERM must be a whole word", ";", "SET TERMINATOR ^;", {"1: SET TERMINATOR ^"}},
        {"initial terminator caret",
         "^",
         "select 1; select 2^\nselect 3^",
         {"1: select 1; select 2", "2: select 3"}},
        {"terminator made of letters is a whole word",
         "GO",
         "select goal from t go\nselect 2 GO",
         {"1: select goal from t", "2: select 2"}},
    });
}

// Calls the class directly: terminator() reports the one in force, and it changes only once next()
// has returned the SET TERM item.
TEST(SqlSplitter, TerminatorPersistsBetweenItems) {
    SqlSplitter splitter(QStringLiteral("select 1;\nset term # ;\nselect 2#"), QStringLiteral(";"));
    EXPECT_EQ(splitter.terminator(), QStringLiteral(";"));
    ASSERT_TRUE(splitter.next().has_value());
    EXPECT_EQ(splitter.terminator(), QStringLiteral(";"));
    const auto term = splitter.next();
    ASSERT_TRUE(term.has_value());
    EXPECT_EQ(term->kind, ScriptItem::Kind::SetTerm);
    // The SetTerm item's text is the command without its terminator and without surrounding
    // blanks.
    EXPECT_EQ(term->text, QStringLiteral("set term #"));
    EXPECT_EQ(splitter.terminator(), QStringLiteral("#"));
    const auto last = splitter.next();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->text, QStringLiteral("select 2"));
    // After the last item, next() keeps returning an empty optional on every further call.
    EXPECT_FALSE(splitter.next().has_value());
    EXPECT_FALSE(splitter.next().has_value());
}

TEST(SqlSplitter, EmptyTerminatorIsRejected) {
    // The constructor rejects an empty terminator by throwing std::invalid_argument.
    EXPECT_THROW(SqlSplitter(QStringLiteral("select 1"), QString()), std::invalid_argument);
}

// Under ";" the splitter tracks routine bodies in procedures, triggers, functions, packages and
// EXECUTE BLOCK, so semicolons between BEGIN and END do not split. CASE ... END does not close a
// block, and quoted or longer words are no keywords. Statements without a body, such as views,
// ALTER TRIGGER ... ACTIVE and external functions, split as usual. Under ^ no tracking takes
// place, and a body left open runs to the end and keeps its trailing ";".
TEST(SqlSplitter, RoutineBodiesUnderSemicolon) {
    runCases({
        {"procedure with declarations, CASE and nested blocks",
         ";",
         "CREATE OR ALTER PROCEDURE P (A INTEGER = CAST(1 AS INTEGER))\n"
         "RETURNS (B VARCHAR(10))\n"
         "AS\n"
         "DECLARE VARIABLE X INTEGER;\n"
         "BEGIN\n"
         "  X = CASE WHEN A > 0 THEN 1 ELSE 2 END;\n"
         "  IF (X = 1) THEN\n"
         "  BEGIN\n"
         "    B = 'END;'; -- END;\n"
         "    SUSPEND;\n"
         "  END\n"
         "  /* END; */\n"
         "END;\n"
         "select 1;",
         {"1: CREATE OR ALTER PROCEDURE P (A INTEGER = CAST(1 AS INTEGER))\nRETURNS (B VARCHAR(10))\nAS\n"
          "DECLARE VARIABLE X INTEGER;\nBEGIN\n  X = CASE WHEN A > 0 THEN 1 ELSE 2 END;\n  IF (X = 1) THEN\n"
          "  BEGIN\n    B = 'END;'; -- END;\n    SUSPEND;\n  END\n  /* END; */\nEND",
          "14: select 1"}},
        {"trigger then alter trigger",
         ";",
         "CREATE TRIGGER T FOR X ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.ID = GEN_ID(G, 1); END;"
         "ALTER TRIGGER T INACTIVE;",
         {"1: CREATE TRIGGER T FOR X ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.ID = GEN_ID(G, 1); END",
          "1: ALTER TRIGGER T INACTIVE"}},
        {"alter trigger without body",
         ";",
         "ALTER TRIGGER T ACTIVE;\nALTER TRIGGER U ACTIVE;",
         {"1: ALTER TRIGGER T ACTIVE", "2: ALTER TRIGGER U ACTIVE"}},
        {"execute block",
         ";",
         "EXECUTE BLOCK AS DECLARE I INT; BEGIN I = 1; END; select 1;",
         {"1: EXECUTE BLOCK AS DECLARE I INT; BEGIN I = 1; END", "1: select 1"}},
        {"recreate function",
         ";",
         "recreate function f returns int as begin return 1; end; select f() from x;",
         {"1: recreate function f returns int as begin return 1; end", "1: select f() from x"}},
        {"package header and body",
         ";",
         "CREATE PACKAGE PK AS BEGIN PROCEDURE P1; FUNCTION F1 RETURNS INT; END;\n"
         "CREATE PACKAGE BODY PK AS BEGIN PROCEDURE P1 AS BEGIN END FUNCTION F1 RETURNS INT AS BEGIN RETURN "
         "1; END "
         "END;\nselect 1;",
         {"1: CREATE PACKAGE PK AS BEGIN PROCEDURE P1; FUNCTION F1 RETURNS INT; END",
          "2: CREATE PACKAGE BODY PK AS BEGIN PROCEDURE P1 AS BEGIN END FUNCTION F1 RETURNS INT AS BEGIN "
          "RETURN 1; "
          "END END",
          "3: select 1"}},
        {"quoted and longer words are no keywords",
         ";",
         "create procedure p as begin update \"BEGIN\" set \"END\" = 1; x = end_date; end;select 1;",
         {"1: create procedure p as begin update \"BEGIN\" set \"END\" = 1; x = end_date; end",
          "1: select 1"}},
        {"comment between END and terminator",
         ";",
         "create trigger t for x as begin end /* ; */ -- x\n;select 1;",
         {"1: create trigger t for x as begin end", "2: select 1"}},
        {"external function has no body",
         ";",
         "create function f (a int) returns int external name 'm!f' engine udr;select 1;",
         {"1: create function f (a int) returns int external name 'm!f' engine udr", "1: select 1"}},
        {"view and CASE outside routines split normally",
         ";",
         "CREATE VIEW V AS SELECT CASE WHEN 1 = 1 THEN 1 END AS A FROM RDB$DATABASE; select 2;",
         {"1: CREATE VIEW V AS SELECT CASE WHEN 1 = 1 THEN 1 END AS A FROM RDB$DATABASE", "1: select 2"}},
        {"begin in a plain statement does not matter",
         ";",
         "select begin from t; select 2;",
         {"1: select begin from t", "1: select 2"}},
        {"unfinished body runs to the end",
         ";",
         "create procedure p as begin x = 1; select 1;",
         {"1: create procedure p as begin x = 1; select 1;"}},
        {"under caret no tracking is needed",
         "^",
         "create procedure p as begin x = case y end; end^select 1^",
         {"1: create procedure p as begin x = case y end; end", "1: select 1"}},
        {"lower case body under semicolon",
         ";",
         "create procedure p as declare variable x int; begin x = 1; end;\nselect 1;",
         {"1: create procedure p as declare variable x int; begin x = 1; end", "2: select 1"}},
    });
}

// AUTODDL is ON only for the word ON. Dialect and IGNOREEXCEPTCNT need exactly one number;
// otherwise the text stays a plain statement. Known display settings become Ignored items that
// keep their text, and any other SET word, such as PLANONLY, GENERATOR or STATISTICS, passes
// through as a statement.
TEST(SqlSplitter, SetCommands) {
    runCases({
        {"autoddl on", ";", "SET AUTODDL ON;", {"1: AUTODDL ON"}},
        {"autoddl off", ";", "set autoddl off;", {"1: AUTODDL OFF"}},
        {"autoddl other word", ";", "Set AutoDDL whatever;", {"1: AUTODDL OFF"}},
        {"sql dialect", ";", "SET SQL DIALECT 3;", {"1: DIALECT 3"}},
        {"sqldialect", ";", "set sqldialect 1;", {"1: DIALECT 1"}},
        {"dialect with comment", ";", "set sql /* c */ dialect\n 1 -- one\n;", {"1: DIALECT 1"}},
        {"dialect without number", ";", "SET SQL DIALECT x;", {"1: SET SQL DIALECT x"}},
        {"dialect with more words", ";", "SET SQL DIALECT 3 4;", {"1: SET SQL DIALECT 3 4"}},
        {"ignoreexceptcnt", ";", "SET IGNOREEXCEPTCNT 2;", {"1: IGNOREEXCEPTCNT 2"}},
        {"ignoreexceptcnt lower case", ";", "set ignoreexceptcnt 15;", {"1: IGNOREEXCEPTCNT 15"}},
        {"ignoreexceptcnt without number", ";", "set ignoreexceptcnt;", {"1: set ignoreexceptcnt"}},
        {"blobdisplay", ";", "SET BLOBDISPLAY 1;", {"1: IGNORED SET BLOBDISPLAY 1"}},
        {"count", ";", "set count on;", {"1: IGNORED set count on"}},
        {"echo", ";", "SET ECHO OFF;", {"1: IGNORED SET ECHO OFF"}},
        {"list", ";", "SET LIST ON;", {"1: IGNORED SET LIST ON"}},
        {"names", ";", "SET NAMES ISO8859_1;", {"1: IGNORED SET NAMES ISO8859_1"}},
        {"plan", ";", "Set Plan;", {"1: IGNORED Set Plan"}},
        {"stats", ";", "SET STATS ON;", {"1: IGNORED SET STATS ON"}},
        {"time", ";", "SET TIME ON;", {"1: IGNORED SET TIME ON"}},
        {"planonly is a statement", ";", "SET PLANONLY ON;", {"1: SET PLANONLY ON"}},
        {"set generator is a statement", ";", "SET GENERATOR GEN_A TO 10;", {"1: SET GENERATOR GEN_A TO 10"}},
        {"set statistics is a statement", ";", "SET STATISTICS INDEX IX;", {"1: SET STATISTICS INDEX IX"}},
        {"commands under another terminator",
         "^",
         "SET AUTODDL ON^SET SQL DIALECT 1^",
         {"1: AUTODDL ON", "1: DIALECT 1"}},
        {"commands in a sequence",
         ";",
         "SET SQL DIALECT 1;\nSET AUTODDL OFF;\ncreate table t (a int);\ncommit;",
         {"1: DIALECT 1", "2: AUTODDL OFF", "3: create table t (a int)", "4: commit"}},
    });
}

// transactionCommand classifies a single statement text. Comments around it are allowed, WORK may
// appear once, and RETAIN, with or without SNAPSHOT, gives the retaining variant. A savepoint
// rollback, extra words, a longer word, a quoted word and empty text all give None.
TEST(SqlSplitter, TransactionCommands) {
    const struct {
        const char* text;
        TransactionCommand want;
    } cases[] = {
        {"COMMIT", TransactionCommand::Commit},
        {"commit work", TransactionCommand::Commit},
        {"-- done\nCommit /* now */", TransactionCommand::Commit},
        {"COMMIT RETAIN", TransactionCommand::CommitRetaining},
        {"commit work retain snapshot", TransactionCommand::CommitRetaining},
        {"ROLLBACK", TransactionCommand::Rollback},
        {"rollback work", TransactionCommand::Rollback},
        {"ROLLBACK RETAIN", TransactionCommand::RollbackRetaining},
        {"ROLLBACK TO SAVEPOINT S1", TransactionCommand::None},
        {"ROLLBACK WORK TO S1", TransactionCommand::None},
        {"COMMIT WORK WORK", TransactionCommand::None},
        {"committed", TransactionCommand::None},
        {"select commit from t", TransactionCommand::None},
        {"\"COMMIT\"", TransactionCommand::None},
        {"", TransactionCommand::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(transactionCommand(text), c.want);
        // isCommit and isRollback must agree with transactionCommand for every case, including
        // both retaining variants.
        EXPECT_EQ(isCommit(text),
                  c.want == TransactionCommand::Commit || c.want == TransactionCommand::CommitRetaining);
        EXPECT_EQ(isRollback(text),
                  c.want == TransactionCommand::Rollback || c.want == TransactionCommand::RollbackRetaining);
    }
}

// Scripts that ship with Firebird itself (Debian package firebird3.0-server-core).
namespace {

// Fixed install folder of the distribution package. When a script is absent, readScript returns an
// empty string and the test stops with the message below.
const char* const kUdfFolder = "/usr/lib/x86_64-linux-gnu/firebird/3.0/UDF/";

// Returns an empty string when the file cannot be opened. Bytes are decoded as Latin-1, so each
// byte becomes exactly one character and no input fails to decode.
QString readScript(const char* name) {
    QFile file(QString::fromUtf8(kUdfFolder) + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll());
}

// The expected function name and the line number on which the declaration's first token sits.
struct Declared {
    const char* name;
    int line;
};

// Each item must be a statement whose first three words, in any case, read DECLARE EXTERNAL
// FUNCTION, whose fourth word is the exact name, and which ends in a blank plus the quoted module
// name. The count is asserted first, so the loop never indexes past the item list.
void expectDeclarations(const QList<ScriptItem>& items, const std::vector<Declared>& want,
                        const char* module) {
    ASSERT_EQ(size_t(items.size()), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        const ScriptItem& item = items[qsizetype(i)];
        EXPECT_EQ(item.kind, ScriptItem::Kind::Statement);
        EXPECT_EQ(item.line, want[i].line);
        // Splits on any run of whitespace because the declarations wrap across lines and tabs.
        const QStringList words = item.text.split(QRegularExpression(QStringLiteral("\\s+")));
        ASSERT_GE(words.size(), 4);
        EXPECT_EQ(words.mid(0, 3).join(u' ').toUpper(), QStringLiteral("DECLARE EXTERNAL FUNCTION"));
        EXPECT_EQ(words[3], QString::fromUtf8(want[i].name));
        EXPECT_TRUE(item.text.endsWith(QStringLiteral(" '%1'").arg(QString::fromUtf8(module))))
            << item.text.toStdString();
    }
}

}  // namespace

TEST(SqlSplitter, FirebirdIbUdfScript) {
    const QString script = readScript("ib_udf.sql");
    ASSERT_FALSE(script.isEmpty()) << "firebird3.0-server-core is not installed";
    // Most declarations there sit inside comments; only these are live.
    expectDeclarations(SplitScript(script, QStringLiteral(";")),
                       {{"div", 276},
                        {"udf_frac", 309},
                        {"ltrim", 422},
                        {"rtrim", 512},
                        {"substr", 609},
                        {"substrlen", 631},
                        {"strlen", 646}},
                       "ib_udf");
    // Splits a second time to compare the first item's full text, which shows that tabs and
    // newlines inside a statement are kept.
    const QList<ScriptItem> items = SplitScript(script, QStringLiteral(";"));
    EXPECT_EQ(
        items.first().text,
        QStringLiteral("DECLARE EXTERNAL FUNCTION div\n\tINTEGER, INTEGER\n\tRETURNS DOUBLE PRECISION BY "
                       "VALUE\n\tENTRY_POINT 'IB_UDF_div' MODULE_NAME 'ib_udf'"));
}

TEST(SqlSplitter, FirebirdFbUdfScript) {
    const QString script = readScript("fbudf.sql");
    ASSERT_FALSE(script.isEmpty()) << "firebird3.0-server-core is not installed";
    QList<ScriptItem> items = SplitScript(script, QStringLiteral(";"));
    ASSERT_FALSE(items.isEmpty());
    // The script opens with a SET SQL DIALECT command, which arrives as a SetDialect item and is
    // removed before the declarations are compared.
    EXPECT_EQ(items.first().kind, ScriptItem::Kind::SetDialect);
    EXPECT_EQ(items.first().number, 3);
    EXPECT_EQ(items.first().line, 25);
    items.removeFirst();
    expectDeclarations(items,
                       {{"invl", 29},
                        {"i64nvl", 35},
                        {"dnvl", 41},
                        {"snvl", 47},
                        {"inullif", 54},
                        {"dnullif", 60},
                        {"i64nullif", 66},
                        {"snullif", 72},
                        {"dow", 78},
                        {"sdow", 84},
                        {"sright", 90},
                        {"addDay", 96},
                        {"addDay2", 102},
                        {"addWeek", 108},
                        {"addMonth", 114},
                        {"addYear", 120},
                        {"addMilliSecond", 126},
                        {"addSecond", 132},
                        {"addMinute", 138},
                        {"addHour", 144},
                        {"getExactTimestamp", 151},
                        {"getExactTimestampUTC", 158},
                        {"isLeapYear", 164},
                        {"Truncate", 170},
                        {"i64Truncate", 176},
                        {"Round", 182},
                        {"i64Round", 188},
                        {"dPower", 194},
                        {"string2blob", 201}},
                       "fbudf");
}

// Random mixes of the tricky pieces: the splitter ends and every item keeps its shape.
TEST(SqlSplitter, ArbitraryInputEnds) {
    // Pieces cover quotes, comment openers and closers, both terminators, both line-end
    // characters, and the words that start SET TERM handling and routine-body tracking.
    const char* const pieces[] = {
        "'",  "\"", "--",        "/*",          "*/",   ";",     "^",
        "\r", "\n", "SET TERM ", "begin ",      "end ", "case ", "create procedure p as ",
        "x",  " ",  "''",        "set term ; ^"};
    const size_t count = sizeof(pieces) / sizeof(pieces[0]);
    // A fixed seed makes every run build the same 2000 scripts, so a failure reproduces; each step
    // uses the higher bits of the state to choose a piece.
    unsigned state = 12345;
    for (int round = 0; round < 2000; ++round) {
        QString script;
        for (int i = 0; i < 12; ++i) {
            state = state * 1103515245u + 12345u;
            script += QString::fromUtf8(pieces[(state >> 16) % count]);
        }
        SCOPED_TRACE(script.toStdString());
        // Odd rounds use ";", under which bodies are tracked, and even rounds use "^", under which
        // they are not.
        const QList<ScriptItem> items =
            SplitScript(script, round % 2 ? QStringLiteral(";") : QStringLiteral("^"));
        // Each item holds at least one character of the script, so there cannot be more items than
        // characters.
        ASSERT_LE(items.size(), script.size());
        int lastLine = 0;
        for (const ScriptItem& item : items) {
            EXPECT_FALSE(item.text.isEmpty());
            EXPECT_FALSE(item.text.front().isSpace());
            // Only a string or identifier left open at the end may end in blanks.
            if (!item.text.contains(u'\'') && !item.text.contains(u'"')) {
                EXPECT_FALSE(item.text.back().isSpace());
            }
            EXPECT_FALSE(item.text.contains(u'\r'));
            // Items come out in script order, so their line numbers never decrease.
            EXPECT_GE(item.line, lastLine);
            lastLine = item.line;
        }
    }
}
