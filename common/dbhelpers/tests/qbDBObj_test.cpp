/*
 * Tests the free database helpers of qbDBObj.h against two fresh databases per test, one made with
 * the old-database helpers and one with the new. The tests cover the guards for a missing or
 * unconnected connection and the existence tests with their case rules. They also cover generator
 * reads and increments, the float display format of open queries, and CopyRecord, which copies one
 * source row into a destination table through a list of name pairs.
 */
#include "qbDBObj.h"

#include <gtest/gtest.h>

#include "TestDb.h"
#include "db/Command.h"
#include "db/Transaction.h"

namespace {

class DbObj : public ::testing::Test {
protected:
    // Both files live in the fixture's folder, so each test starts from empty databases.
    void SetUp() override {
        oldDb = testdb::connectOld(testdb::createOld(dir.path("old.fdb")));
        newDb = testdb::connectNew(testdb::createNew(dir.path("new.fdb")));
    }
    testdb::Folder dir;
    std::unique_ptr<db::Connection> oldDb;
    std::unique_ptr<db::Connection> newDb;
};

TEST_F(DbObj, NothingWithoutAConnection) {
    db::Connection notConnected;
    // A null pointer and a Connection that was never connected must both make every helper return
    // nullptr or false instead of raising.
    for (db::Connection* c : {static_cast<db::Connection*>(nullptr), &notConnected}) {
        EXPECT_EQ(CreateReadOnlyQuery(c, "select 1 from rdb$database", true), nullptr);
        EXPECT_EQ(OpenReadOnlyQuery(c, "select 1 from rdb$database"), nullptr);
        EXPECT_EQ(OpenQuery(c, "select 1 from rdb$database"), nullptr);
        EXPECT_EQ(OpenFormattedQuery(c, "select 1 from rdb$database"), nullptr);
        EXPECT_EQ(CreateStoredProc(c, "P"), nullptr);
        EXPECT_FALSE(ProcedureExists(c, "P"));
        EXPECT_FALSE(TableExists(c, "T"));
    }
}

// Unquoted names are stored in upper case. ProcedureExists finds the procedure under either case,
// while TableExists matches only the stored upper-case name and finds the view as well.
TEST_F(DbObj, ExistenceTestsFollowTheirCaseRules) {
    testdb::exec(*newDb, "create table lager (id integer)");
    testdb::exec(*newDb, "create view v_lager as select id from lager");
    testdb::exec(*newDb, "create procedure insert_kfz_typ as begin end");
    EXPECT_TRUE(ProcedureExists(newDb.get(), "insert_kfz_typ"));
    EXPECT_TRUE(ProcedureExists(newDb.get(), "INSERT_KFZ_TYP"));
    EXPECT_FALSE(ProcedureExists(newDb.get(), "INSERT_KFZ"));
    EXPECT_TRUE(TableExists(newDb.get(), "LAGER"));
    EXPECT_FALSE(TableExists(newDb.get(), "lager"));
    EXPECT_TRUE(TableExists(newDb.get(), "V_LAGER"));
    EXPECT_NE(CreateStoredProc(newDb.get(), "insert_kfz_typ"), nullptr);
    EXPECT_EQ(CreateStoredProc(newDb.get(), "missing_proc"), nullptr);
}

// GetGeneratorValue reads without changing the value (41 twice). NextGeneratorValue adds one and
// returns the new value, 42 then 43, and a later read sees 43. An unknown name raises a DbError.
TEST_F(DbObj, GeneratorValues) {
    testdb::exec(*newDb, "create generator gen_typ_id");
    testdb::exec(*newDb, "set generator gen_typ_id to 41");
    EXPECT_EQ(GetGeneratorValue(newDb.get(), "GEN_TYP_ID"), 41);
    EXPECT_EQ(GetGeneratorValue(newDb.get(), "GEN_TYP_ID"), 41);
    EXPECT_EQ(NextGeneratorValue(newDb.get(), "GEN_TYP_ID"), 42);
    EXPECT_EQ(NextGeneratorValue(newDb.get(), "GEN_TYP_ID"), 43);
    EXPECT_EQ(GetGeneratorValue(newDb.get(), "GEN_TYP_ID"), 43);
    EXPECT_THROW(GetGeneratorValue(newDb.get(), "NO_SUCH_GEN"), db::DbError);
    // a name that would add SQL never reaches the engine
    EXPECT_THROW(GetGeneratorValue(newDb.get(), "GEN_TYP_ID,0) from rdb$database; --"), db::DbError);
}

// An old database is opened read-only; gen_id would count on all the same.
TEST_F(DbObj, NoNextGeneratorValueOnAReadOnlyConnection) {
    testdb::exec(*oldDb, "create generator gen_image_id");
    testdb::exec(*oldDb, "set generator gen_image_id to 7");
    // The generator is created and set while the connection is writable; only then is it reopened
    // read-only.
    oldDb->disconnect();
    oldDb->setReadOnly(true);
    oldDb->connect();
    EXPECT_EQ(GetGeneratorValue(oldDb.get(), "GEN_IMAGE_ID"), 7);
    // The increment is refused with a DbError, and the read after it shows the value is still 7.
    EXPECT_THROW(NextGeneratorValue(oldDb.get(), "GEN_IMAGE_ID"), db::DbError);
    EXPECT_EQ(GetGeneratorValue(oldDb.get(), "GEN_IMAGE_ID"), 7);
}

// Only the double precision column 0 gets the format; the integer column keeps none.
TEST_F(DbObj, FloatDisplayFormatOnlyOnFloatFieldsOfOpenQueries) {
    auto q = OpenFormattedQuery(newDb.get(), "select cast(1.5 as double precision) f, 2 i from rdb$database");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->displayFormat(0), QString("#,##0.00"));
    EXPECT_EQ(q->displayFormat(1), QString());
    db::Query closed(*newDb);
    closed.setSql("select cast(1.5 as double precision) from rdb$database");
    // On a query that was never opened, SetFloatDisplayFormat leaves the format empty.
    SetFloatDisplayFormat(&closed);
    EXPECT_EQ(closed.displayFormat(0), QString());
    // FreeQuery takes the pointer by reference and sets it to null.
    FreeQuery(q);
    EXPECT_EQ(q, nullptr);
}

TEST_F(DbObj, CopyRecordFollowsTheDestinationTypes) {
    testdb::exec(*oldDb,
                 "create table src (id integer, name varchar(20), memo blob sub_type 1, pic blob sub_type 0, "
                 "price numeric(15,2))");
    testdb::exec(*oldDb, "insert into src values (1, 'Kotflügel', 'Rechts, Größe M', null, 99.95)");
    testdb::exec(*oldDb, "insert into src values (2, null, null, null, null)");
    testdb::exec(*newDb,
                 "create table dst (id integer, bez varchar(20), memo blob sub_type text, "
                 "pic blob sub_type 0, price numeric(15,2), other integer)");
    // The blob goes in through a parameter so its bytes, zero byte included, arrive unchanged. The
    // default transaction is committed before the source query reads the table.
    db::execute(*oldDb, "update src set pic = :P where id = 1", {{"P", QByteArray("\x89PNG\0\x01\xff", 7)}});
    oldDb->defaultTransaction().commit();

    // Each line pairs a source column with a destination column, and names match without regard to
    // case ("name=BEZ", "MEMO=memo"). The empty line, the line without '=', the unknown names and
    // the line with a leading blank are passed over without an error, so OTHER stays null.
    const QStringList map = {"ID=ID", "name=BEZ", "MEMO=memo",     "PIC=PIC",    "PRICE=PRICE",
                             "",      "NOEQUALS", "MISSING=OTHER", "ID=MISSING", " ID=OTHER"};
    // Rows are posted inside a transaction of their own on the new database and committed once
    // after the loop.
    db::Transaction t(*newDb);
    db::Table dst(*newDb, &t);
    dst.setTableName("DST");
    auto src = OpenReadOnlyQuery(oldDb.get(), "select * from src order by id");
    for (; !src->eof(); src->next()) CopyRecord(src.get(), &dst, map);
    t.commit();

    db::Query q(*newDb);
    q.setSql("select id, bez, memo, pic, price, other from dst order by id");
    q.open();
    EXPECT_EQ(q.field(1).asString(), QString("Kotflügel"));
    EXPECT_EQ(q.field(2).asString(), QString("Rechts, Größe M"));
    EXPECT_EQ(q.field(3).asBytes(), QByteArray("\x89PNG\0\x01\xff", 7));
    EXPECT_DOUBLE_EQ(q.field(4).asDouble(), 99.95);
    EXPECT_TRUE(q.field(5).isNull());  // no valid map line names it
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 2);
    EXPECT_TRUE(q.field(1).isNull());   // wide string: null stays null
    EXPECT_FALSE(q.field(2).isNull());  // wide memo: null becomes an empty text
    EXPECT_EQ(q.field(2).asString(), QString());
    EXPECT_TRUE(q.field(3).isNull());
    EXPECT_TRUE(q.field(4).isNull());
}

// 'viel zu lang' does not fit varchar(4), so the post fails and CopyRecord passes the DbError on;
// a null source is a no-op.
TEST_F(DbObj, CopyRecordPassesPostErrorsOn) {
    testdb::exec(*oldDb, "create table src (name varchar(20))");
    testdb::exec(*oldDb, "insert into src values ('viel zu lang')");
    testdb::exec(*newDb, "create table dst (name varchar(4))");
    db::Table dst(*newDb);
    dst.setTableName("DST");
    auto src = OpenReadOnlyQuery(oldDb.get(), "select * from src");
    EXPECT_THROW(CopyRecord(src.get(), &dst, {"NAME=NAME"}), db::DbError);
    CopyRecord(nullptr, &dst, {"NAME=NAME"});  // nothing to copy from: nothing happens
}

}  // namespace
