// The script runner against real embedded databases: transactions, SET commands,
// both error-event flavours, and a script of Firebird's own compared with isql.
#include "ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringConverter>

#include "TestDb.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace {

// Folder of the server's own UDF scripts; the comparison test requires them to exist.
const QString kUdfFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/UDF/");

// Reads in its own read-committed transaction and commits it, so it sees only committed rows; this
// is why rows() stays empty while the fixture's transaction is still open.
QList<int> intColumn(db::Connection& connection, const QString& sql) {
    db::Transaction t(connection, db::Isolation::ReadCommitted);
    db::Query q(connection, &t);
    q.setSql(sql);
    QList<int> out;
    for (q.open(); !q.eof(); q.next()) out << q.field(0).asInteger();
    q.close();
    t.commit();
    return out;
}

// Each test gets a fresh database holding table t, and a runner bound to a transaction that the
// tests end themselves.
class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn = testdb::connectNew(testdb::createNew(dir.path("runner.fdb")));
        testdb::exec(*conn, "create table t (i integer, s varchar(40))");
        trans = std::make_unique<db::Transaction>(*conn);
        runner = std::make_unique<ScriptRunner>(*conn, trans.get());
        // Records each statement in the order it is handed on, so tests can check the splitting:
        // terminators and surrounding blanks are gone.
        runner->beforeExecute = [this](const QString& statement, bool&) { executed << statement; };
    }
    // The runner holds the raw pointer trans.get(), so it is destroyed before the transaction.
    void TearDown() override {
        runner.reset();
        trans.reset();
    }

    // Clears first, so each loop case runs only its own script.
    void load(const QString& script) {
        runner->clear();
        runner->add(script);
    }
    QList<int> rows() { return intColumn(*conn, "select i from t order by i"); }

    testdb::Folder dir;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::Transaction> trans;
    std::unique_ptr<ScriptRunner> runner;
    QStringList executed;
};

// Both inserts are sent, but nothing is visible from the separate transaction until the caller
// ends its own.
TEST_F(ScriptRunnerTest, RunsInTheCallersTransactionAndNeverEndsIt) {
    load("insert into t (i) values (1);\ninsert into t (i) values (2);");
    runner->execute();
    EXPECT_EQ(executed, QStringList({"insert into t (i) values (1)", "insert into t (i) values (2)"}));
    ASSERT_TRUE(trans->isActive());
    EXPECT_TRUE(rows().isEmpty());  // not committed yet
    trans->rollback();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ScriptRunnerTest, EmptyScriptRunsNothing) {
    // The second script holds only blanks, comments and bare terminators, which the splitter
    // skips, so nothing is sent and the transaction is expected to stay inactive.
    for (const QString script : {QString(), QString("  \n-- nothing\n/* ; */ ;;\n")}) {
        SCOPED_TRACE(script.toStdString());
        load(script);
        runner->execute();
        EXPECT_TRUE(executed.isEmpty());
        EXPECT_FALSE(trans->isActive());
    }
}

// The caller ends the transaction after the run, whatever the script did to it before.
TEST_F(ScriptRunnerTest, TransactionStatementsInsideTheScript) {
    // callerCommits picks commit or rollback after the run. For ROLLBACK, row 1 is rolled back
    // inside the script, row 2 comes after and the caller commits it, giving {2}. For "AUTODDL
    // with another word" the flag stays off, so the caller's rollback leaves nothing.
    const struct {
        const char* name;
        const char* script;
        bool callerCommits;
        QList<int> want;
    } cases[] = {
        {"COMMIT", "insert into t (i) values (1); COMMIT; insert into t (i) values (2);", false, {1}},
        {"COMMIT WORK",
         "insert into t (i) values (1);\ncommit work;\ninsert into t (i) values (2);",
         false,
         {1}},
        {"COMMIT RETAIN",
         "insert into t (i) values (1); commit retain; insert into t (i) values (2);",
         false,
         {1}},
        {"ROLLBACK", "insert into t (i) values (1); ROLLBACK; insert into t (i) values (2);", true, {2}},
        {"ROLLBACK WORK",
         "insert into t (i) values (1); rollback work; insert into t (i) values (2);",
         true,
         {2}},
        {"COMMIT as last statement", "insert into t (i) values (1); COMMIT;", false, {1}},
        {"AUTODDL ON",
         "SET AUTODDL ON; insert into t (i) values (1); insert into t (i) values (2);",
         false,
         {1, 2}},
        {"AUTODDL ON, then OFF",
         "SET AUTODDL ON; insert into t (i) values (1); SET AUTODDL OFF; insert into t (i) values (2);",
         false,
         {1}},
        {"AUTODDL with another word", "SET AUTODDL YES; insert into t (i) values (1);", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::exec(*conn, "delete from t");
        load(c.script);
        runner->execute();
        // Even after a COMMIT or ROLLBACK inside the script, the transaction is active again when
        // the run ends.
        ASSERT_TRUE(trans->isActive());
        if (c.callerCommits)
            trans->commit();
        else
            trans->rollback();
        EXPECT_EQ(rows(), c.want);
    }
}

// The table is created and filled in the same run, and its rows survive the caller's rollback.
TEST_F(ScriptRunnerTest, AutoDdlMakesNewTablesUsableInTheSameScript) {
    load(
        "SET AUTODDL ON;\ncreate table u (n integer);\ninsert into u values (7);\ninsert into u values (8);");
    runner->execute();
    trans->rollback();
    EXPECT_EQ(intColumn(*conn, "select n from u order by n"), QList<int>({7, 8}));
}

// The failing insert in the second run throws, so the ignore count from the first run no longer
// applies; row 2 is rolled back, while row 1 stays from the first run's AUTODDL.
TEST_F(ScriptRunnerTest, AutoDdlAndIgnoreCountStartOffInEveryRun) {
    load("SET AUTODDL ON; SET IGNOREEXCEPTCNT 5; insert into t (i) values (1);");
    runner->execute();
    load("insert into t (i) values (2); insert into nowhere values (3);");
    EXPECT_THROW(runner->execute(), db::DbError);
    trans->rollback();
    EXPECT_EQ(rows(), QList<int>({1}));
}

// PSQL bodies keep their ";" and their ":variables", with SET TERM or with ";" only.
TEST_F(ScriptRunnerTest, ProcedureBodies) {
    // The body holds ";" in a comment, a string and nested BEGIN ... END blocks, which the
    // plain-";" case must keep together. SUM_EVEN(10) adds 2+4+6+8+10 = 30.
    const QString body =
        "CREATE PROCEDURE SUM_EVEN (N INTEGER) RETURNS (R INTEGER) AS\n"
        "  DECLARE VARIABLE I INTEGER;\n"
        "BEGIN\n"
        "  R = 0; I = 0; -- a comment; with a semicolon\n"
        "  WHILE (I < :N) DO\n"
        "  BEGIN\n"
        "    I = I + 1;\n"
        "    IF (MOD(:I, 2) = 0) THEN BEGIN R = R + :I; END\n"
        "    ELSE IF (:I = -1) THEN EXCEPTION E_X 'not; reached';\n"
        "  END\n"
        "  SUSPEND;\n"
        "END";
    const struct {
        const char* name;
        QString script;
    } cases[] = {
        {"SET TERM", "SET TERM ^ ;\n" + body + "^\nSET TERM ; ^\n"},
        {"plain terminator", body + ";\n"},
    };
    testdb::exec(*conn, "create exception e_x 'x'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::exec(*conn, "delete from t");
        executed.clear();
        // executed ends up with four statements in both cases: the body, COMMIT, INSERT and DROP;
        // SET TERM commands are not passed on.
        load(c.script + "COMMIT;\nINSERT INTO T (I) SELECT R FROM SUM_EVEN(10);\nDROP PROCEDURE SUM_EVEN;");
        runner->execute();
        trans->commit();
        ASSERT_EQ(executed.size(), 4);
        // The body comes back exactly as written, without the terminator and with its inner
        // comments.
        EXPECT_EQ(executed[0], body);
        EXPECT_EQ(rows(), QList<int>({30}));
    }
}

// As in isql: every row is fetched (and dropped), so a selectable procedure does all its work.
TEST_F(ScriptRunnerTest, SelectsRunToTheirEnd) {
    // Each fetch inserts one row before SUSPEND, so {1, 2, 3} appears only if every row is
    // fetched.
    load(
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE THREE RETURNS (N INTEGER) AS\n"
        "BEGIN\n"
        "  N = 0;\n"
        "  WHILE (N < 3) DO BEGIN N = N + 1; INSERT INTO T (I) VALUES (:N); SUSPEND; END\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"
        "select n from three;\n"
        "select i from t where i > 5;\n"
        "select i from t;\n"
        "DROP PROCEDURE THREE;");
    runner->execute();
    trans->commit();
    EXPECT_EQ(rows(), QList<int>({1, 2, 3}));
}

// In dialect 1 "abc" is a string, in dialect 3 a column name, so only the first two cases succeed;
// afterwards the connection is back at dialect 3 every time.
TEST_F(ScriptRunnerTest, DialectSwitchHoldsForTheRestOfTheRunOnly) {
    const struct {
        const char* script;
        bool ok;
    } cases[] = {
        {"SET SQL DIALECT 1; insert into t (i, s) values (1, \"abc\");", true},
        {"SET SQLDIALECT 1; insert into t (i, s) values (1, \"abc\");", true},
        {"insert into t (i, s) values (1, \"abc\");", false},  // dialect 3: a column name
        {"SET SQL DIALECT 1; SET SQL DIALECT 3; insert into t (i, s) values (1, \"abc\");", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        load(c.script);
        if (c.ok)
            EXPECT_NO_THROW(runner->execute());
        else
            EXPECT_THROW(runner->execute(), db::DbError);
        EXPECT_EQ(conn->dialect(), 3);
        trans->rollbackQuietly();
    }
}

// Covers each of the eight ignored SET names; none of them reaches beforeExecute.
TEST_F(ScriptRunnerTest, IgnoredSetCommandsAreNotSent) {
    load(
        "SET NAMES WIN1252; SET ECHO ON; SET LIST ON; SET STATS ON; SET TIME ON;\n"
        "SET PLAN ON; SET COUNT ON; SET BLOBDISPLAY 1;\ninsert into t (i) values (1);");
    runner->execute();
    trans->commit();
    EXPECT_EQ(executed, QStringList({"insert into t (i) values (1)"}));
    EXPECT_EQ(rows(), QList<int>({1}));
}

TEST_F(ScriptRunnerTest, OmittedStatementsAreSkipped) {
    // The handler sees every statement before omission, so all four are recorded; after the
    // rollback the table is empty, so neither the skipped COMMIT nor insert 1 took effect.
    runner->beforeExecute = [this](const QString& statement, bool& omit) {
        executed << statement;
        omit = statement.contains("(2)") || statement.startsWith("COMMIT");
    };
    load("insert into t (i) values (1); insert into t (i) values (2); COMMIT; insert into t (i) values (3);");
    runner->execute();
    EXPECT_EQ(executed.size(), 4);
    trans->rollback();
    EXPECT_TRUE(rows().isEmpty());  // the COMMIT was skipped as well
}

// The failing statement was handed on, the third never; the first insert is still in the open
// transaction.
TEST_F(ScriptRunnerTest, WithoutHandlersTheFirstErrorIsThrown) {
    load("insert into t (i) values (1);\ninsert into nowhere values (2);\ninsert into t (i) values (3);");
    EXPECT_THROW(runner->execute(), db::DbError);
    EXPECT_EQ(executed.size(), 2);
    ASSERT_TRUE(trans->isActive());
    trans->commit();
    EXPECT_EQ(rows(), QList<int>({1}));
}

// The copy programs' way: connection handler first, then the runner's, then the run ends quietly.
TEST_F(ScriptRunnerTest, AbortEndsTheRunWithoutAnError) {
    // Expected order: beforeExecute, the connection's handler, then the runner's onError. Setting
    // Abort ends the run without throwing and without calling onStatementError. The recorded
    // statement loses its leading blanks and the blank before ";" but keeps its inner line break.
    QStringList events;
    conn->onError = [&](const db::DbError&) { events << "connection"; };
    runner->beforeExecute = [&](const QString& statement, bool&) { events << "before: " + statement; };
    runner->onError = [&](const db::DbError& error, const QString& statement,
                          ScriptRunner::ErrorAction& action) {
        EXPECT_EQ(action, ScriptRunner::ErrorAction::Fail);
        EXPECT_TRUE(error.message().contains("NOWHERE")) << error.message().toStdString();
        events << "runner: " + statement;
        action = ScriptRunner::ErrorAction::Abort;
    };
    bool updaterCalled = false;
    runner->onStatementError = [&](const ScriptRunner::ErrorDetails&, bool&) { updaterCalled = true; };
    load(
        "insert into t (i) values (1);\n  insert into nowhere\n  values (2) ;\ninsert into t (i) values "
        "(3);");
    EXPECT_NO_THROW(runner->execute());
    EXPECT_EQ(events, QStringList({"before: insert into t (i) values (1)",
                                   "before: insert into nowhere\n  values (2)", "connection",
                                   "runner: insert into nowhere\n  values (2)"}));
    EXPECT_FALSE(updaterCalled);
    ASSERT_TRUE(trans->isActive());
    trans->commit();
    EXPECT_EQ(rows(), QList<int>({1}));
}

TEST_F(ScriptRunnerTest, ContinueGoesOnWithTheNextStatement) {
    // With Continue the failing insert is skipped and row 3 is still inserted.
    runner->onError = [](const db::DbError&, const QString&, ScriptRunner::ErrorAction& action) {
        action = ScriptRunner::ErrorAction::Continue;
    };
    load("insert into t (i) values (1); insert into nowhere values (2); insert into t (i) values (3);");
    runner->execute();
    trans->commit();
    EXPECT_EQ(rows(), QList<int>({1, 3}));
}

// The updater's way: the details of the error, and the raise flag it leaves set.
TEST_F(ScriptRunnerTest, UpdaterHandlerGetsTheDetailsAndTheErrorIsRaised) {
    std::vector<ScriptRunner::ErrorDetails> seen;
    // The raise flag arrives set; leaving it set makes execute throw after the handler returns.
    runner->onStatementError = [&](const ScriptRunner::ErrorDetails& details, bool& raise) {
        EXPECT_TRUE(raise);
        seen.push_back(details);
    };
    load("insert into t (i) values (1);\nupdate nowhere\n   set x = 1;\ninsert into t (i) values (3);");
    try {
        runner->execute();
        FAIL() << "no error raised";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.sqlCode(), -204);
    }
    ASSERT_EQ(seen.size(), 1u);
    const auto& d = seen.front();
    EXPECT_NE(d.errorCode, 0);
    // every code of the status vector, the first one first: Dynamic SQL Error, SQL error
    // code, Table unknown, the name, the position
    EXPECT_EQ(d.errorCodeLines,
              (QStringList{"335544569", "335544436", "335544580", "335544382", "336397208"}));
    EXPECT_EQ(d.errorCodeLines.value(0), QString::number(d.errorCode));
    EXPECT_EQ(d.sqlCode, -204);
    EXPECT_FALSE(d.sqlMessageLines.isEmpty());
    EXPECT_EQ(d.sqlState, "42S02");  // table or view not found
    EXPECT_TRUE(d.messageLines.join('\n').contains("NOWHERE"));
    EXPECT_GT(d.messageLines.size(), 1);  // one line per part of the status
    for (const QString& line : d.messageLines) EXPECT_FALSE(line.contains('\r'));
    // The statement text is split at line ends, with its inner indentation kept.
    EXPECT_EQ(d.statementLines, QStringList({"update nowhere", "   set x = 1"}));
    EXPECT_EQ(executed.size(), 2);  // the third statement never ran
    trans->rollback();
}

// With a count of N, the first N errors reach the handler with raise cleared and the run goes on.
// In "the second error raises" the first error is passed over, row 2 is inserted, the second error
// throws, row 4 never runs, and the caller commits {2}.
TEST_F(ScriptRunnerTest, IgnoreExceptCount) {
    const struct {
        const char* name;
        const char* script;
        bool throws;
        QList<bool> raiseFlags;  // as the handler got them
        QList<int> rows;         // committed by the caller afterwards
    } cases[] = {
        {"one error ignored",
         "SET IGNOREEXCEPTCNT 1; insert into t (i) values (1); insert into nowhere values (2); "
         "insert into t (i) values (3);",
         false,
         {false},
         {1, 3}},
        {"the second error raises",
         "SET IGNOREEXCEPTCNT 1; insert into nowhere values (1); "
         "insert into t (i) values (2); insert into nowhere values (3); "
         "insert into t (i) values (4);",
         true,
         {false, true},
         {2}},
        {"two errors ignored",
         "SET IGNOREEXCEPTCNT 2; insert into nowhere values (1); insert into nowhere values (2); "
         "insert into t (i) values (3);",
         false,
         {false, false},
         {3}},
        {"zero ignores nothing",
         "SET IGNOREEXCEPTCNT 0; insert into nowhere values (1); insert into t (i) values (2);",
         true,
         {true},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::exec(*conn, "delete from t");
        QList<bool> flags;
        runner->onStatementError = [&](const ScriptRunner::ErrorDetails&, bool& raise) { flags << raise; };
        load(c.script);
        if (c.throws)
            EXPECT_THROW(runner->execute(), db::DbError);
        else
            EXPECT_NO_THROW(runner->execute());
        EXPECT_EQ(flags, c.raiseFlags);
        trans->commit();
        EXPECT_EQ(rows(), c.rows);
    }
}

// Clearing the flag lets the run go on without throwing, so row 2 is inserted.
TEST_F(ScriptRunnerTest, ClearingTheRaiseFlagGoesOn) {
    int calls = 0;
    runner->onStatementError = [&](const ScriptRunner::ErrorDetails&, bool& raise) {
        ++calls;
        raise = false;
    };
    load("insert into nowhere values (1); insert into t (i) values (2);");
    runner->execute();
    trans->commit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rows(), QList<int>({2}));
}

// The script switches to ";" mid-run, yet afterwards the terminator is "^" again; the second run
// splits the same script once more, giving {1, 1, 2, 2}. An empty terminator is expected to throw.
TEST_F(ScriptRunnerTest, TerminatorIsSetPerRun) {
    runner->setTerminator("^");
    load("insert into t (i) values (1)^\nSET TERM ; ^\ninsert into t (i, s) values (2, 'a^b');");
    runner->execute();
    EXPECT_EQ(runner->terminator(), "^");
    runner->execute();  // starts at "^" again
    trans->commit();
    EXPECT_EQ(rows(), QList<int>({1, 1, 2, 2}));
    EXPECT_THROW(runner->setTerminator(""), std::invalid_argument);
}

// A UTF-16LE file with BOM and CR LF line ends; it replaces the text added before and yields two
// lines, and the ";" inside the string with non-ASCII letters survives intact.
TEST_F(ScriptRunnerTest, LoadsFilesThroughTheTextReader) {
    const QString path = dir.path("utf16.sql");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        auto encode = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        f.write(encode(
            QString("insert into t (i, s) values (1, 'Grüße; Öl');\r\ninsert into t (i) values (2);\r\n")));
    }
    runner->add("this text is replaced");
    runner->loadFromFile(path);
    EXPECT_EQ(runner->lines().size(), 2);
    runner->execute();
    trans->commit();
    EXPECT_EQ(rows(), QList<int>({1, 2}));
    EXPECT_EQ(testdb::scalar(*conn, "select s from t where i = 1").toString(), QString("Grüße; Öl"));

    // A missing file must raise a runtime_error whose message names the path.
    const QString missing = dir.path("nicht da.sql");
    try {
        runner->loadFromFile(missing);
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString("Datei %1 konnte nicht geöffnet werden").arg(missing));
    }
}

// One row per object, all columns that isql and we could set differently.
QStringList describeUdfs(db::Connection& connection) {
    db::Transaction t(connection, db::Isolation::ReadCommitted);
    db::Query q(connection, &t);
    QStringList rows;
    // One row per function and one per argument, fields joined by '|' with coalesce placeholders
    // for nulls, so rows compare as plain strings; sorting afterwards makes creation order
    // irrelevant.
    const char* queries[] = {
        "select trim(rdb$function_name) || '|' || coalesce(trim(rdb$module_name), '') || '|' || "
        "coalesce(trim(rdb$entrypoint), '') || '|' || coalesce(rdb$return_argument, -1) || '|' || "
        "coalesce(rdb$function_type, -1) from rdb$functions where coalesce(rdb$system_flag, 0) = 0",
        "select trim(rdb$function_name) || '|' || rdb$argument_position || '|' || coalesce(rdb$mechanism, "
        "-9) || '|' || "
        "coalesce(rdb$field_type, -1) || '|' || coalesce(rdb$field_scale, 0) || '|' || "
        "coalesce(rdb$field_length, -1) || '|' || coalesce(rdb$field_sub_type, -1) || '|' || "
        "coalesce(rdb$character_set_id, -1) || '|' || coalesce(rdb$field_precision, -1) "
        "from rdb$function_arguments",
    };
    for (const char* sql : queries) {
        q.setSql(sql);
        for (q.open(); !q.eof(); q.next()) rows << q.field(0).asString();
        q.close();
    }
    t.commit();
    rows.sort();
    return rows;
}

// Runs each script through the runner into one database and through isql into another, both
// created with dialect 3 and charset NONE, then compares the catalog descriptions.
TEST(ScriptRunnerIsql, FirebirdsOwnScriptsGiveTheSameObjectsAsIsql) {
    for (const char* name : {"fbudf.sql", "ib_udf.sql"}) {
        SCOPED_TRACE(name);
        const QString script = kUdfFolder + name;
        ASSERT_TRUE(QFileInfo::exists(script)) << "package firebird3.0-server-core is missing";
        testdb::Folder dir;

        // The scripts are written for databases without a default character set: in UTF8
        // ib_udf.sql's CSTRING(32767) is too long, for isql as for us.
        const auto create = [&](const QString& name) {
            db::Connection::createDatabase(dir.path(name), 3, "NONE");
            return dir.path(name);
        };
        const QString ours = create("ours.fdb");
        {
            db::Connection conn;
            conn.setDatabase(ours);
            conn.setCharset("NONE");
            conn.connect();
            db::Transaction t(conn);
            ScriptRunner runner(conn, &t);
            runner.loadFromFile(script);
            runner.execute();
            t.commit();
        }

        const QString theirs = create("theirs.fdb");
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start("isql-fb",
                   {"-q", "-b", "-user", "SYSDBA", "-password", "masterkey", "-i", script, theirs});
        ASSERT_TRUE(isql.waitForFinished(60000));
        const QByteArray output = isql.readAll();
        // isql's merged output is shown when it exits with an error.
        ASSERT_EQ(isql.exitCode(), 0) << output.toStdString();

        auto ourConn = testdb::connectNew(ours);
        auto theirConn = testdb::connectNew(theirs);
        const QStringList want = describeUdfs(*theirConn);
        // More than 20 rows shows the scripts really created objects, so two empty descriptions
        // cannot pass.
        EXPECT_GT(want.size(), 20);  // functions and their arguments
        EXPECT_EQ(describeUdfs(*ourConn), want);
    }
}

}  // namespace
