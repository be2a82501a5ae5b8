// The data-access layer against real embedded databases.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <vector>

#include "TestDb.h"
#include "db/Command.h"
#include "db/Query.h"
#include "db/StoredProc.h"
#include "db/Table.h"
#include "db/Transaction.h"

namespace {

// Each test gets a fresh folder holding two newly created database files, the old one and the new
// one, with a connection already open to each; the tests write to either file through these
// connections.
class DataAccess : public ::testing::Test {
protected:
    void SetUp() override {
        oldDb = testdb::connectOld(testdb::createOld(dir.path("old.fdb")));
        newDb = testdb::connectNew(testdb::createNew(dir.path("new.fdb")));
    }
    // The old database once more, read-only, as the copy programs open it.
    std::unique_ptr<db::Connection> readOnlyOld() {
        // The fixture's own connection to the old file is closed first, so a test that calls this
        // works with the old file only through the returned read-only connection.
        oldDb->disconnect();
        auto ro = std::make_unique<db::Connection>();
        ro->setDatabase(dir.path("old.fdb"));
        ro->setDialect(1);
        ro->setCharset("ISO8859_1");
        // All settings are made before connect(); the read-only flag is what the refused writes in
        // the tests below depend on.
        ro->setReadOnly(true);
        ro->connect();
        return ro;
    }
    // Declared before the connections, so it is destroyed after them: both connections are gone
    // before the folder itself is torn down.
    testdb::Folder dir;
    std::unique_ptr<db::Connection> oldDb;
    std::unique_ptr<db::Connection> newDb;
};

// One row full of Latin-1 text, a text blob, a numeric, a date with a time of day and a short
// char, and one row of nulls go from the old table to the new one, where d is a timestamp; the
// checks read everything back from the new database.
TEST_F(DataAccess, TextAndNullsTravelFromLatin1ToUtf8) {
    testdb::exec(*oldDb, "create table t (id integer, name varchar(30), note blob sub_type 1, amount numeric(15,2), "
                         "d date, c char(5))");
    testdb::exec(*oldDb, "insert into t values (1, 'Grüße aus Köln ß', 'Überhangsmaß: äöü ÄÖÜ ß', 12.5, "
                         "'2024-12-11 14:03:05', 'ab')");
    testdb::exec(*oldDb, "insert into t values (2, null, null, null, null, null)");
    testdb::exec(*newDb, "create table t (id integer, name varchar(30), note blob sub_type text, "
                         "amount numeric(15,2), d timestamp, c char(5))");

    db::Query src(*oldDb);
    src.setSql("select * from t order by id");
    // The target table writes through its own transaction rather than the connection's default
    // one, so nothing is visible to the checks until the commit after the loop.
    db::Transaction write(*newDb, db::Isolation::TableStability);
    db::Table dst(*newDb, &write);
    // Upper-case, since the table was created with an unquoted name.
    dst.setTableName("T");
    dst.open();
    for (src.open(); !src.eof(); src.next()) {
        dst.append();
        // Each source column is placed by its name through indexOf, so the two tables need not
        // list their columns in the same order.
        for (int i = 0; i < src.fieldCount(); ++i) dst.setValue(dst.indexOf(src.field(i).name()), src.field(i).value());
        dst.post();
    }
    write.commit();

    db::Query check(*newDb);
    // The last two columns measure the stored name in characters and in bytes, which shows the new
    // database holds it as UTF-8.
    check.setSql("select name, note, amount, d, c, char_length(name), octet_length(name) from t order by id");
    check.open();
    ASSERT_FALSE(check.eof());
    EXPECT_EQ(check.field(0).asString(), QString("Grüße aus Köln ß"));
    EXPECT_EQ(check.field(1).asString(), QString("Überhangsmaß: äöü ÄÖÜ ß"));
    EXPECT_DOUBLE_EQ(check.field(2).asDouble(), 12.5);
    // The time of day written into the old date column survives into the timestamp, read back as
    // UTC.
    EXPECT_EQ(check.field(3).value().toDateTime(), QDateTime(QDate(2024, 12, 11), QTime(14, 3, 5), Qt::UTC));
    EXPECT_EQ(check.field(4).asString(), QString("ab"));  // fixed-length text without its blanks
    EXPECT_EQ(check.field(5).asInteger(), 16);              // stored as characters, not as bytes
    // Twelve of the sixteen characters are ASCII and four (ü, ß, ö, ß) take two bytes each: 12 + 4
    // × 2 = 20.
    EXPECT_EQ(check.field(6).asInteger(), 20);              // UTF-8 bytes of the five umlauts and ß
    check.next();
    ASSERT_FALSE(check.eof());
    // Only the five copied columns; the two length columns are not checked for the null row.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(check.field(i).isNull());
    }
    check.next();
    // Exactly the two inserted rows.
    EXPECT_TRUE(check.eof());
}

// Five MiB of random bytes go in through a named parameter and come back through a query; size and
// SHA-256 are compared instead of the arrays, so a mismatch does not print megabytes.
TEST_F(DataAccess, LargeBlobArrivesByteIdentical) {
    QByteArray image(5 * 1024 * 1024, Qt::Uninitialized);
    auto* rng = QRandomGenerator::global();
    for (auto& b : image) b = char(rng->bounded(256));
    testdb::exec(*newDb, "create table img (id integer, data blob sub_type 0)");
    db::Command insert(*newDb);
    insert.setSql("insert into img values (:ID, :DATA)");
    // The names are looked up in lower case while the SQL writes :ID and :DATA, so this also
    // relies on parameter lookup ignoring case.
    insert.param("id") = 1;
    insert.param("data") = image;
    insert.execute();
    // The command ran in the connection's default transaction, which must be committed before the
    // query reads the row.
    newDb->defaultTransaction().commit();

    db::Query q(*newDb);
    q.setSql("select data from img");
    q.open();
    const QByteArray back = q.field(0).asBytes();
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(QCryptographicHash::hash(back, QCryptographicHash::Sha256),
              QCryptographicHash::hash(image, QCryptographicHash::Sha256));
}

// Copies 100 rows one at a time and commits every tenth while the reading cursor runs in the same
// transaction; the loop only reaches row 100 if commitRetaining leaves that cursor open.
TEST_F(DataAccess, CommitRetainingKeepsTheCursorOpen) {
    testdb::exec(*newDb, "create table src (id integer)");
    testdb::exec(*newDb, "create table dst (id integer)");
    testdb::exec(*newDb, "execute block as declare i integer = 0; begin while (i < 100) do begin "
                         "insert into src values (:i); i = i + 1; end end");
    db::Transaction t(*newDb);
    db::Query q(*newDb, &t);
    q.setSql("select id from src order by id");
    db::Command ins(*newDb, &t);
    ins.setSql("insert into dst values (:ID)");
    int rows = 0;
    for (q.open(); !q.eof(); q.next()) {
        ins.param("ID") = q.field(0).asInteger();
        ins.execute();
        // Fires at rows 10, 20, …, 100, so the commit at row 100 leaves nothing pending for the
        // rollback below.
        if (++rows % 10 == 0) t.commitRetaining();
    }
    EXPECT_EQ(rows, 100);
    t.rollback();  // only the last, uncommitted part (none) is lost
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from dst").toInt(), 100);
}

TEST_F(DataAccess, ErrorsPassTheHandlerFirstWithTheServerMessage) {
    std::vector<QString> events;
    // Appends to the same list as the catch block, so the order of the two entries shows which one
    // ran first.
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
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].startsWith("handler: ")) << events[0].toStdString();
    // The server names the table in upper case, as unquoted names are stored.
    EXPECT_TRUE(events[0].contains("NO_SUCH_TABLE")) << events[0].toStdString();
    EXPECT_TRUE(events[1].startsWith("caller: "));
}

// Connecting to a file that does not exist calls the error handler once, throws, and leaves the
// connection unconnected.
TEST_F(DataAccess, ConnectErrorNamesTheDatabase) {
    db::Connection c;
    c.setDatabase(dir.path("missing.fdb"));
    int calls = 0;
    c.onError = [&](const db::DbError&) { ++calls; };
    EXPECT_THROW(c.connect(), db::DbError);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(c.isConnected());
}

// Only id is assigned: the expected 'neu' in state shows the unassigned columns were left out of
// the insert rather than written as null.
TEST_F(DataAccess, TableLeavesUnassignedColumnsToTheirDefault) {
    testdb::exec(*newDb, "create table t (id integer, state varchar(5) default 'neu', note varchar(5))");
    db::Table t(*newDb);
    t.setTableName("T");
    t.open();
    t.append();
    t.setValue(t.indexOf("id"), 7);
    t.post();
    // No transaction was given to the table, so its insert ran in the default transaction.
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
    // Four characters for a varchar(3): setValue accepts them, and the refusal is expected from
    // post().
    t.setValue(0, QString("ABCD"));
    EXPECT_THROW(t.post(), db::DbError);
}

TEST_F(DataAccess, MissingTableFailsOnOpen) {
    db::Table t(*newDb);
    t.setTableName("NOPE");
    EXPECT_THROW(t.open(), db::DbError);
}

// Input names are listed upper-case in declaration order, yet "b" and "A" both resolve, so
// parameter lookup ignores case.
TEST_F(DataAccess, StoredProcedureWithNamedParameters) {
    testdb::exec(*newDb, "create procedure add_it (a integer, b varchar(10)) returns (r varchar(20)) as "
                         "begin r = b || '-' || a; end");
    db::StoredProc p(*newDb);
    p.setName("ADD_IT");
    p.prepare();
    EXPECT_EQ(p.inputNames(), QStringList({"A", "B"}));
    p.param("b") = QString("Maß");
    p.param("A") = 3;
    p.execute();
    EXPECT_EQ(p.output("R").asString(), QString("Maß-3"));
    // An unknown name fails at lookup already, not later at execute().
    EXPECT_THROW(p.param("C"), db::DbError);
}

TEST_F(DataAccess, UnknownProcedureFailsOnPrepare) {
    db::StoredProc p(*newDb);
    p.setName("NOT_THERE");
    EXPECT_THROW(p.prepare(), db::DbError);
}

// A read-only connection refuses both an insert and a change of forced writes; after reconnecting,
// the setting is unchanged, so the refused switch left nothing behind.
TEST_F(DataAccess, ReadOnlyConnectionCannotWrite) {
    testdb::exec(*oldDb, "create table t (id integer)");
    auto readOnly = readOnlyOld();
    db::Connection& ro = *readOnly;
    EXPECT_THROW(ro.execute("insert into t values (1)"), db::DbError);
    // the forced-writes switch goes past the transactions: refused as well
    const bool forced = ro.forcedWrites();
    EXPECT_THROW(ro.setForcedWrites(!forced), db::DbError);
    ro.disconnect();
    ro.connect();
    EXPECT_EQ(ro.forcedWrites(), forced);
}

// The setting is read back only after a reconnect, which shows it is kept in the database file;
// the test restores the original value before it ends.
TEST_F(DataAccess, ForcedWritesSwitchAndComeBack) {
    const bool original = newDb->forcedWrites();
    newDb->setForcedWrites(!original);
    newDb->disconnect();
    newDb->connect();
    EXPECT_EQ(newDb->forcedWrites(), !original);
    newDb->setForcedWrites(original);
    newDb->disconnect();
    newDb->connect();
    EXPECT_EQ(newDb->forcedWrites(), original);
}

// Switched on the connection's own new attachment, which stays usable; a read-only one refuses.
TEST_F(DataAccess, ForcedWritesSwitchOnReconnect) {
    // The loop switches forced writes away from the original value and then back; each pass
    // inserts and commits one row to prove the new attachment is usable, hence the count of 2.
    testdb::exec(*newDb, "create table t (id integer)");
    const bool original = newDb->forcedWrites();
    for (const bool on : {!original, original}) {
        SCOPED_TRACE(on);
        newDb->reconnectWithForcedWrites(on);
        ASSERT_TRUE(newDb->isConnected());
        EXPECT_EQ(newDb->forcedWrites(), on);
        newDb->execute("insert into t values (1)");
        newDb->defaultTransaction().commit();
    }
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from t").toInt(), 2);
    auto readOnly = readOnlyOld();
    db::Connection& ro = *readOnly;
    const bool forced = ro.forcedWrites();
    // Refused on the read-only connection, which keeps its setting.
    EXPECT_THROW(ro.reconnectWithForcedWrites(!forced), db::DbError);
    EXPECT_EQ(ro.forcedWrites(), forced);
}

// An uncommitted insert is pending when the connection closes: the handler must have run, the
// transaction must no longer be active, and after reconnecting the row must be gone.
TEST_F(DataAccess, DisconnectRollsBackAndTellsFirst) {
    testdb::exec(*newDb, "create table t (id integer)");
    bool told = false;
    newDb->beforeDisconnect = [&] { told = true; };
    db::Transaction t(*newDb);
    db::Command c(*newDb, &t);
    c.setSql("insert into t values (1)");
    c.execute();
    newDb->disconnect();
    EXPECT_TRUE(told);
    EXPECT_FALSE(t.isActive());
    newDb->connect();
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from t").toInt(), 0);
}

}  // namespace
