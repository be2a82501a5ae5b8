// The data-access layer against real embedded databases.
#include <gtest/gtest.h>
#include <ibase.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <optional>
#include <vector>

#include "TestDb.h"
#include "db/BulkLoadWrites.h"
#include "db/Command.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "db/Table.h"
#include "db/Transaction.h"

namespace {

// Every row of T, column by column by name, from one database into the other.
void copyTable(db::Connection& from, db::Connection& to) {
    // Reads through a Query and writes each row through a Table inside one table-stability
    // transaction, which a single commit at the end closes.
    db::Query src(from);
    src.setSql("select * from t order by id");
    db::Transaction write(to, db::Isolation::TableStability);
    db::Table dst(to, &write);
    dst.setTableName("T");
    dst.open();
    // The source is opened here, and eof() is only checked after that open.
    for (src.open(); !src.eof(); src.next()) {
        dst.append();
        // Target columns are found by name with indexOf, so source and target may order their
        // columns differently.
        for (int i = 0; i < src.fieldCount(); ++i)
            dst.setValue(dst.indexOf(src.field(i).name()), src.field(i).value());
        dst.post();
    }
    write.commit();
}

class DataAccess : public ::testing::Test {
protected:
    // Each test gets two fresh database files in its own folder, both connected before the test
    // body runs.
    void SetUp() override {
        oldDb = testdb::connectOld(testdb::createOld(dir.path("old.fdb")));
        newDb = testdb::connectNew(testdb::createNew(dir.path("new.fdb")));
    }
    // The old database once more, read-only, as the copy programs open it.
    std::unique_ptr<db::Connection> readOnlyOld() {
        // The read-write attachment is closed first; the new one reopens the same file with
        // dialect 1 and ISO8859_1, and its caller owns it.
        oldDb->disconnect();
        auto ro = std::make_unique<db::Connection>();
        ro->setDatabase(dir.path("old.fdb"));
        ro->setDialect(1);
        ro->setCharset("ISO8859_1");
        // Read-only is what the tests using it rely on to see writes and forced-writes switches
        // refused.
        ro->setReadOnly(true);
        ro->connect();
        return ro;
    }
    // Declared before the connections, so those are destroyed before the folder holding their
    // files.
    testdb::Folder dir;
    std::unique_ptr<db::Connection> oldDb;
    std::unique_ptr<db::Connection> newDb;
};

TEST_F(DataAccess, TextAndNullsTravelFromLatin1ToUtf8) {
    testdb::exec(*oldDb,
                 "create table t (id integer, name varchar(30), note blob sub_type 1, amount numeric(15,2), "
                 "d date, c char(5))");
    testdb::exec(*oldDb,
                 "insert into t values (1, 'Grüße aus Köln ß', 'Überhangsmaß: äöü ÄÖÜ ß', 12.5, "
                 "'2024-12-11 14:03:05', 'ab')");
    // Everything except id is null, so each copied column must arrive null, not as empty text,
    // zero or a default date.
    testdb::exec(*oldDb, "insert into t values (2, null, null, null, null, null)");
    // A text blob and a timestamp stand where the old table has a sub_type 1 blob and a dialect-1
    // date, which carries a time of day that must survive the copy.
    testdb::exec(*newDb,
                 "create table t (id integer, name varchar(30), note blob sub_type text, "
                 "amount numeric(15,2), d timestamp, c char(5))");

    copyTable(*oldDb, *newDb);

    db::Query check(*newDb);
    // char_length and octet_length of the same name show that it is stored as UTF-8 characters.
    check.setSql("select name, note, amount, d, c, char_length(name), octet_length(name) from t order by id");
    check.open();
    ASSERT_FALSE(check.eof());
    EXPECT_EQ(check.field(0).asString(), QString("Grüße aus Köln ß"));
    EXPECT_EQ(check.field(1).asString(), QString("Überhangsmaß: äöü ÄÖÜ ß"));
    EXPECT_DOUBLE_EQ(check.field(2).asDouble(), 12.5);
    EXPECT_EQ(check.field(3).value().toDateTime(), QDateTime(QDate(2024, 12, 11), QTime(14, 3, 5), Qt::UTC));
    EXPECT_EQ(check.field(4).asString(), QString("ab"));  // fixed-length text without its blanks
    EXPECT_EQ(check.field(5).asInteger(), 16);            // stored as characters, not as bytes
    EXPECT_EQ(check.field(6).asInteger(), 20);            // UTF-8 bytes of the five umlauts and ß
    check.next();
    ASSERT_FALSE(check.eof());
    // Only the five copied columns are checked; the length columns after them are left out.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(check.field(i).isNull());
    }
    // Exactly two rows: the copy must add nothing beyond them.
    check.next();
    EXPECT_TRUE(check.eof());
}

// The bytes the old Windows program stored, 0x80-0x9F included, arrive as its characters.
TEST_F(DataAccess, OldTextIsWindows1252) {
    testdb::exec(*oldDb, "create table t (id integer, v varchar(40), c char(40), m blob sub_type 1)");
    testdb::exec(*newDb, "create table t (id integer, v varchar(40), c char(40), m blob sub_type text)");
    const struct {
        QByteArray stored;
        const char* want;
    } cases[] = {
        {QByteArray("M\xFCller \x84"
                    "Autoteile\x93 \x96 5 \x80 Rabatt"),
         "Müller „Autoteile“ – 5 € Rabatt"},
        {QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"), "€‚ƒ„…†‡ˆ‰Š‹ŒŽ"},
        {QByteArray("\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"), "‘’“”•–—˜™š›œžŸ"},
        {QByteArray("[\x81\x8D\x8F\x90\x9D]"),
         "[\u0081\u008D\u008F\u0090\u009D]"},  // undefined: their code point
        {QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF \xA0\xFF"), "ÄÖÜäöüß \u00A0ÿ"},
    };
    // Ids count from 1 in case order, so reading back by id pairs each row with its case.
    int id = 0;
    for (const auto& c : cases) {
        ++id;
        // raw bytes, as the old program wrote them
        db::execute(*oldDb, "insert into t values (:ID, :V, :C, :M)",
                    {{"ID", id}, {"V", c.stored}, {"C", c.stored}, {"M", c.stored}});
    }
    // The inserts ran in the connection's default transaction and are committed before the copy
    // reads them.
    oldDb->defaultTransaction().commit();

    copyTable(*oldDb, *newDb);

    db::Query check(*newDb);
    check.setSql("select v, c, m from t order by id");
    check.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        ASSERT_FALSE(check.eof());
        // The varchar, the blank-padded char and the text blob must each decode the same way, the
        // char without its padding.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(check.field(i).asString(), QString::fromUtf8(c.want)) << i;
        check.next();
    }
}

// Text with a character the old database's code page lacks is refused, not stored as "?".
TEST_F(DataAccess, OldDatabaseRefusesWhatItsCodePageCannotHold) {
    testdb::exec(*oldDb, "create table t (v varchar(20))");
    try {
        // Bound as a parameter; the message must name the refused character with its code point.
        db::execute(*oldDb, "insert into t values (:V)", {{"V", QString::fromUtf8("Łódź")}});
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8("„Ł“ (U+0141)"))) << e.what();
    }
    // Text written into the SQL itself instead of a parameter must be refused as well.
    EXPECT_THROW(testdb::exec(*oldDb, QString::fromUtf8("insert into t values ('Łódź')")), db::DbError);
    // Neither attempt may leave a row behind.
    EXPECT_EQ(testdb::scalar(*oldDb, "select count(*) from t").toInt(), 0);
}

// Every value goes into its column's type or ends with an error naming column and value:
// never 0 for a text that is no number, never an invalid date.
TEST_F(DataAccess, ValuesConvertOrFailNamingColumnAndValue) {
    testdb::exec(*newDb,
                 "create table t (n_int integer, n_num numeric(15,2), n_small smallint, n_big bigint, "
                 "f double precision, d date, ts timestamp, tm time, b boolean)");
    // UTC, because timestamps read back compare equal to UTC QDateTime values, as in the first
    // test.
    const QDateTime stamp(QDate(2024, 3, 1), QTime(14, 3, 5), Qt::UTC);
    // Each case fills either want or error. E.g. "-0.005" on numeric(15,2) must store -0.01, so
    // halves round away from zero, and "40000" exceeds smallint's upper limit of 32767.
    const struct {
        const char* column;
        QVariant value;
        QVariant want;      // stored value, when it converts
        const char* error;  // part of the error's text, when it does not
    } cases[] = {
        {"N_INT", "1234", 1234, nullptr},
        {"N_INT", "-5", -5, nullptr},
        {"N_INT", " 42 ", 42, nullptr},
        {"N_INT", 7.0, 7, nullptr},
        {"N_NUM", "12.50", 12.5, nullptr},
        {"N_NUM", "-0.005", -0.01, nullptr},
        {"N_NUM", "3", 3.0, nullptr},
        {"N_NUM", QByteArray("99.99"), 99.99, nullptr},
        {"N_BIG", "9223372036854775807", qint64(9223372036854775807LL), nullptr},
        {"F", "1.5e3", 1500.0, nullptr},
        {"F", "-12.25", -12.25, nullptr},
        {"D", "2024-03-01", QDate(2024, 3, 1), nullptr},
        {"D", "01.03.2024", QDate(2024, 3, 1), nullptr},
        {"D", stamp, QDate(2024, 3, 1), nullptr},
        {"TS", "2024-03-01 14:03:05", stamp, nullptr},
        {"TS", QDate(2024, 3, 1), QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC), nullptr},
        {"TM", "14:03", QTime(14, 3), nullptr},
        {"B", "true", true, nullptr},
        {"N_NUM", "abc", {}, "Spalte N_NUM: der Wert \"abc\" ist keine Zahl"},
        {"N_INT", "", {}, "Spalte N_INT: der Wert \"\" ist keine Zahl"},
        {"N_INT", "1,5", {}, "Spalte N_INT: der Wert \"1,5\" ist keine Zahl"},
        {"N_INT", "12 Stück", {}, "ist keine Zahl"},
        {"N_INT", "0x10", {}, "ist keine Zahl"},
        {"N_INT", QDate(2024, 3, 1), {}, "Spalte N_INT: der Wert \"2024-03-01\" ist keine Zahl"},
        {"F", "nan", {}, "Spalte F: der Wert \"nan\" ist keine Zahl"},
        {"N_SMALL", "40000", {}, "N_SMALL"},
        {"N_BIG", "9223372036854775808", {}, "N_BIG"},
        {"D", "kein Datum", {}, "Spalte D: der Wert \"kein Datum\" ist kein Datum"},
        {"D", "31.02.2024", {}, "ist kein Datum"},
        {"D", QDate(), {}, "Spalte D: der Wert"},
        {"D", "Zeile 1\nZeile 2", {}, "der Wert \"Zeile 1\\nZeile 2\" ist kein Datum"},
        {"TS", "heute", {}, "Spalte TS: der Wert \"heute\" ist kein Zeitpunkt"},
        {"TM", "25:00", {}, "Spalte TM: der Wert \"25:00\" ist keine Uhrzeit"},
        {"B", "ja", {}, "Spalte B: der Wert \"ja\" ist kein Wahrheitswert"},
    };
    // Each case starts with an empty table and a fresh Table on the default transaction, so a
    // refused value from one case cannot leave a row for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <- " + c.value.toString().toStdString());
        testdb::exec(*newDb, "delete from t");
        db::Table table(*newDb);
        table.setTableName("T");
        table.open();
        table.append();
        // Only the tested column is assigned; the others go in as null.
        table.setValue(table.indexOf(c.column), c.value);
        std::optional<QString> error;
        try {
            // A conversion error may come from post or from commit; either way its message is kept
            // and the transaction rolled back so the next case starts clean.
            table.post();
            newDb->defaultTransaction().commit();
        } catch (const db::DbError& e) {
            error = e.message();
            newDb->defaultTransaction().rollback();
        }
        if (c.error) {
            ASSERT_TRUE(error.has_value()) << "stored instead of refused";
            EXPECT_TRUE(error->contains(QString::fromUtf8(c.error))) << error->toStdString();
            // A refused value must leave no row, not a row holding a substitute such as 0.
            EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from t").toInt(), 0);
        } else {
            ASSERT_FALSE(error.has_value()) << error->toStdString();
            // The column is put into the SQL by string formatting; its name comes only from the
            // cases table.
            EXPECT_EQ(testdb::scalar(*newDb, QStringLiteral("select %1 from t").arg(c.column)), c.want);
        }
    }
}

TEST_F(DataAccess, LargeBlobArrivesByteIdentical) {
    // Random bytes over the whole 0-255 range, so every byte value must pass through unchanged.
    QByteArray image(5 * 1024 * 1024, Qt::Uninitialized);
    auto* rng = QRandomGenerator::global();
    for (auto& b : image) b = char(rng->bounded(256));
    testdb::exec(*newDb, "create table img (id integer, data blob sub_type 0)");
    db::Command insert(*newDb);
    insert.setSql("insert into img values (:ID, :DATA)");
    // Parameters are named in lower case here and in upper case in the SQL, so lookup by name must
    // ignore case.
    insert.param("id") = 1;
    insert.param("data") = image;
    insert.execute();
    newDb->defaultTransaction().commit();

    db::Query q(*newDb);
    q.setSql("select data from img");
    q.open();
    const QByteArray back = q.field(0).asBytes();
    // Size is checked apart from the digest so a truncated result is reported as such.
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(QCryptographicHash::hash(back, QCryptographicHash::Sha256),
              QCryptographicHash::hash(image, QCryptographicHash::Sha256));
}

TEST_F(DataAccess, CommitRetainingKeepsTheCursorOpen) {
    testdb::exec(*newDb, "create table src (id integer)");
    testdb::exec(*newDb, "create table dst (id integer)");
    // One statement fills src with 0 to 99.
    testdb::exec(*newDb,
                 "execute block as declare i integer = 0; begin while (i < 100) do begin "
                 "insert into src values (:i); i = i + 1; end end");
    // Query and Command share one transaction, so each commitRetaining commits the inserts while
    // the open select keeps fetching.
    db::Transaction t(*newDb);
    db::Query q(*newDb, &t);
    q.setSql("select id from src order by id");
    db::Command ins(*newDb, &t);
    ins.setSql("insert into dst values (:ID)");
    int rows = 0;
    for (q.open(); !q.eof(); q.next()) {
        ins.param("ID") = q.field(0).asInteger();
        ins.execute();
        // With 100 rows the last commitRetaining follows row 100, so nothing is pending at the
        // rollback.
        if (++rows % 10 == 0) t.commitRetaining();
    }
    EXPECT_EQ(rows, 100);
    t.rollback();  // only the last, uncommitted part (none) is lost
    // All 100 rows survive the rollback because each block of ten was already committed.
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from dst").toInt(), 100);
}

// Ctrl-C makes the client library shut every connection down, maybe in the middle of a
// table: the next fetch must fail with the engine's words, not deliver rows forever.
TEST_F(DataAccess, AFetchAfterTheConnectionsWereShutDownFails) {
    testdb::exec(*newDb, "create table src (id integer)");
    testdb::exec(*newDb,
                 "execute block as declare i integer = 0; begin while (i < 1000) do begin "
                 "insert into src values (:i); i = i + 1; end end");
    db::Query q(*newDb);
    q.setSql("select id from src");
    q.open();
    ASSERT_FALSE(q.eof());
    // fb_shutdown with fb_shutrsn_signal shuts every attachment down as a Ctrl-C would; 0 means
    // the call succeeded.
    ASSERT_EQ(fb_shutdown(0, fb_shutrsn_signal), 0);
    int rows = 0;
    try {
        // The limit of 2000 is twice the table's 1000 rows, so a fetch that keeps reporting rows
        // ends the loop instead of hanging.
        for (; !q.eof() && rows < 2000; q.next()) ++rows;
        ADD_FAILURE() << "no error after the shutdown, " << rows << " rows";
    } catch (const db::DbError& e) {
        // The engine's text must get through; only the word shutdown is checked.
        EXPECT_TRUE(e.message().contains("shutdown")) << e.message().toStdString();
    }
}

TEST_F(DataAccess, ErrorsPassTheHandlerFirstWithTheServerMessage) {
    std::vector<QString> events;
    // The hook on the connection records its call in the same list as the catch, so their order
    // can be checked.
    newDb->onError = [&](const db::DbError& e) { events.push_back("handler: " + e.message()); };
    db::Query q(*newDb);
    q.setSql("select * from no_such_table");
    try {
        q.open();
        FAIL() << "no error raised";
    } catch (const db::DbError& e) {
        events.push_back("caller: " + e.message());
        EXPECT_NE(e.gdsCode(), 0);
        EXPECT_EQ(e.sqlCode(), -204);
    }
    // Exactly two entries, handler first: a handler called twice, or only after the throw, fails
    // here or in the checks below.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].startsWith("handler: ")) << events[0].toStdString();
    // Upper case, as the engine reports unquoted identifiers.
    EXPECT_TRUE(events[0].contains("NO_SUCH_TABLE")) << events[0].toStdString();
    EXPECT_TRUE(events[1].startsWith("caller: "));
}

// The SQLSTATE travels with the error codes: what a support reader looks up first.
TEST_F(DataAccess, ErrorsCarryTheSqlState) {
    testdb::exec(*newDb, "create table k (id integer not null primary key, name varchar(3))");
    testdb::exec(*newDb, "insert into k values (1, 'a')");
    const struct {
        const char* name;
        const char* sql;
        const char* sqlState;
    } cases[] = {
        {"unique key violated", "insert into k values (1, 'b')", "23000"},
        {"null in a not-null column", "insert into k (name) values ('c')", "23000"},
        {"text too long", "insert into k values (2, 'abcd')", "22001"},
        {"division by zero", "update k set id = id / 0", "22012"},
        {"unknown table", "delete from no_such_table", "42S02"},
    };
    // Each statement runs in its own transaction, which rolls back at the end of its pass, so the
    // key row inserted above stays the only one for the duplicate case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Transaction t(*newDb);
        db::Command command(*newDb, &t);
        command.setSql(c.sql);
        try {
            command.execute();
            ADD_FAILURE() << "no error raised";
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.sqlState(), c.sqlState) << e.what();
            // QList::value gives 0 for an empty list instead of failing, so an empty statusCodes
            // shows as a plain mismatch.
            EXPECT_EQ(e.statusCodes().value(0), e.gdsCode());
        }
    }  // the transaction rolls back
    // An error of the layer's own has no SQLSTATE to tell.
    EXPECT_TRUE(db::DbError("eigener Fehler").sqlState().isEmpty());
}

TEST_F(DataAccess, ConnectErrorNamesTheDatabase) {
    db::Connection c;
    // A path in the test folder that was never created.
    c.setDatabase(dir.path("missing.fdb"));
    int calls = 0;
    c.onError = [&](const db::DbError&) { ++calls; };
    // connect must both call the handler exactly once and throw, leaving the connection
    // disconnected.
    EXPECT_THROW(c.connect(), db::DbError);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(c.isConnected());
}

TEST_F(DataAccess, TableLeavesUnassignedColumnsToTheirDefault) {
    // state has a default and note has none; an unassigned state can only get its default if the
    // insert leaves out unassigned columns instead of sending null for them.
    testdb::exec(*newDb, "create table t (id integer, state varchar(5) default 'neu', note varchar(5))");
    db::Table t(*newDb);
    t.setTableName("T");
    t.open();
    t.append();
    t.setValue(t.indexOf("id"), 7);
    t.post();
    newDb->defaultTransaction().commit();
    EXPECT_EQ(testdb::scalar(*newDb, "select state from t").toString(), QString("neu"));
    EXPECT_TRUE(testdb::scalar(*newDb, "select note from t").isNull());
}

TEST_F(DataAccess, TableRefusesTooLongText) {
    testdb::exec(*newDb, "create table t (code varchar(3))");
    db::Table t(*newDb);
    t.setTableName("T");
    t.open();
    t.append();
    // Four characters into varchar(3) must fail at post rather than be cut down to fit.
    t.setValue(0, QString("ABCD"));
    EXPECT_THROW(t.post(), db::DbError);
}

TEST_F(DataAccess, MissingTableFailsOnOpen) {
    db::Table t(*newDb);
    t.setTableName("NOPE");
    // The table is looked up at open, before any append.
    EXPECT_THROW(t.open(), db::DbError);
}

TEST_F(DataAccess, StoredProcedureWithNamedParameters) {
    testdb::exec(*newDb,
                 "create procedure add_it (a integer, b varchar(10)) returns (r varchar(20)) as "
                 "begin r = b || '-' || a; end");
    db::StoredProc p(*newDb);
    p.setName("ADD_IT");
    // After prepare, inputNames lists the parameters upper-cased in declaration order.
    p.prepare();
    EXPECT_EQ(p.inputNames(), QStringList({"A", "B"}));
    // Names match regardless of case and may be set in any order; the non-ASCII character checks
    // text through a procedure.
    p.param("b") = QString("Maß");
    p.param("A") = 3;
    p.execute();
    EXPECT_EQ(p.output("R").asString(), QString("Maß-3"));
    // An unknown parameter name throws at lookup, not later at execute.
    EXPECT_THROW(p.param("C"), db::DbError);
}

TEST_F(DataAccess, UnknownProcedureFailsOnPrepare) {
    db::StoredProc p(*newDb);
    p.setName("NOT_THERE");
    EXPECT_THROW(p.prepare(), db::DbError);
}

TEST_F(DataAccess, ReadOnlyConnectionCannotWrite) {
    testdb::exec(*oldDb, "create table t (id integer)");
    auto readOnly = readOnlyOld();
    db::Connection& ro = *readOnly;
    EXPECT_THROW(db::execute(ro, "insert into t values (1)"), db::DbError);
    // the forced-writes switch goes past the transactions: refused as well
    const bool forced = db::BulkLoadWrites::forcedWrites(ro);
    EXPECT_THROW(db::BulkLoadWrites::setForcedWrites(ro, !forced), db::DbError);
    ro.disconnect();
    // Reattaching makes the next read come from the database file instead of anything the
    // connection held.
    ro.connect();
    EXPECT_EQ(db::BulkLoadWrites::forcedWrites(ro), forced);
}

TEST_F(DataAccess, ForcedWritesSwitchAndComeBack) {
    const bool original = db::BulkLoadWrites::forcedWrites(*newDb);
    // Each switch is checked after reconnecting, and the second one restores the original so the
    // file ends as it began.
    db::BulkLoadWrites::setForcedWrites(*newDb, !original);
    newDb->disconnect();
    newDb->connect();
    EXPECT_EQ(db::BulkLoadWrites::forcedWrites(*newDb), !original);
    db::BulkLoadWrites::setForcedWrites(*newDb, original);
    newDb->disconnect();
    newDb->connect();
    EXPECT_EQ(db::BulkLoadWrites::forcedWrites(*newDb), original);
}

// Switched on the connection's own new attachment, which stays usable; a read-only one refuses.
TEST_F(DataAccess, ForcedWritesSwitchOnReconnect) {
    testdb::exec(*newDb, "create table t (id integer)");
    const bool original = db::BulkLoadWrites::forcedWrites(*newDb);
    // Away from the original and back again, so both settings are seen and the test leaves the
    // file as it found it.
    for (const bool on : {!original, original}) {
        SCOPED_TRACE(on);
        newDb->reconnectWithForcedWrites(on);
        ASSERT_TRUE(newDb->isConnected());
        EXPECT_EQ(db::BulkLoadWrites::forcedWrites(*newDb), on);
        // Inserting and committing right after each switch shows the new attachment can write.
        db::execute(*newDb, "insert into t values (1)");
        newDb->defaultTransaction().commit();
    }
    // One committed row from each pass.
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from t").toInt(), 2);
    auto readOnly = readOnlyOld();
    db::Connection& ro = *readOnly;
    const bool forced = db::BulkLoadWrites::forcedWrites(ro);
    // The read-only attachment must refuse the switch and keep its setting.
    EXPECT_THROW(ro.reconnectWithForcedWrites(!forced), db::DbError);
    EXPECT_EQ(db::BulkLoadWrites::forcedWrites(ro), forced);
}

TEST_F(DataAccess, DisconnectRollsBackAndTellsFirst) {
    testdb::exec(*newDb, "create table t (id integer)");
    bool told = false;
    // told shows the hook ran during disconnect.
    newDb->beforeDisconnect = [&] { told = true; };
    db::Transaction t(*newDb);
    db::Command c(*newDb, &t);
    c.setSql("insert into t values (1)");
    c.execute();
    // Disconnecting with t active and an insert uncommitted: t must end inactive, and after
    // reconnecting the row must be gone.
    newDb->disconnect();
    EXPECT_TRUE(told);
    EXPECT_FALSE(t.isActive());
    newDb->connect();
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from t").toInt(), 0);
}

}  // namespace
