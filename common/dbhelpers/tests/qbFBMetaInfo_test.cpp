/*
 * Tests TFBMetaInfo against an old-dialect database. It holds the table SYS_CONFIG with rows 10100
 * and 10200, a table NO_ID without a CFG_ID column, a view V_CONFIG over SYS_CONFIG and a
 * procedure READ_CONFIG. The fixture counts calls of the connection's onError, so a test can show
 * that an answer of false came without any failed statement, and that real failures still pass the
 * handler. Two tests build a second, new-style database to store names that only quoting can make:
 * lower case, and names with blanks.
 */
#include "qbFBMetaInfo.h"

#include <gtest/gtest.h>

#include "TestDb.h"

namespace {

class FBMetaInfo : public ::testing::Test {
protected:
    void SetUp() override {
        conn = testdb::connectOld(testdb::createOld(dir.path("meta.fdb")));
        testdb::exec(*conn, "create table SYS_CONFIG (CFG_ID integer not null, CFG_VALUE varchar(255))");
        testdb::exec(*conn, "insert into SYS_CONFIG values (10100, '294')");
        testdb::exec(*conn, "insert into SYS_CONFIG values (10200, '19')");
        testdb::exec(*conn, "create table NO_ID (VALUE_ID integer)");
        testdb::exec(*conn,
                     "create view V_CONFIG (CFG_ID, CFG_VALUE) as select CFG_ID, CFG_VALUE from SYS_CONFIG");
        testdb::exec(*conn,
                     "create procedure READ_CONFIG (CFG_ID integer, DEF_VALUE varchar(255)) "
                     "returns (RETURN_VALUE varchar(255)) as begin RETURN_VALUE = DEF_VALUE; end");
        // Errors pass the connection's handler before they are thrown.
        conn->onError = [this](const db::DbError&) { ++errors; };
    }

    testdb::Folder dir;
    std::unique_ptr<db::Connection> conn;
    // Database errors seen by onError; tests that expect none check that it is still 0 at their
    // end.
    int errors = 0;
};

// Names go in as values, so a quoted text, an empty name or one longer than any identifier simply
// finds nothing, and errors stays 0 over every case. A procedure asked for as a table is not
// found, and neither is a table asked for as a procedure.
TEST_F(FBMetaInfo, ObjectExistsComparesTheNameExactly) {
    const TFBMetaInfo meta(*conn);
    const struct {
        const char* name;
        TFBObjectKind kind;
        bool want;
    } cases[] = {
        {"SYS_CONFIG", TFBObjectKind::okTable, true},
        {"sys_config", TFBObjectKind::okTable, false},
        {"Sys_Config", TFBObjectKind::okTable, false},
        {"SYS_CONF", TFBObjectKind::okTable, false},
        {"V_CONFIG", TFBObjectKind::okTable, true},  // views are relations too
        {"READ_CONFIG", TFBObjectKind::okTable, false},
        {"READ_CONFIG", TFBObjectKind::okProcedure, true},
        {"read_config", TFBObjectKind::okProcedure, false},
        {"SYS_CONFIG", TFBObjectKind::okProcedure, false},
        {"", TFBObjectKind::okTable, false},
        // quotes and longer-than-a-name texts are only values here, never SQL
        {"SYS_CONFIG') or (1=1", TFBObjectKind::okTable, false},
        {"X' or 'a'='a", TFBObjectKind::okProcedure, false},
        {"A_NAME_MUCH_LONGER_THAN_ANY_IDENTIFIER_THE_ENGINE_CAN_STORE_AT_ALL_IN_ITS_TABLES",
         TFBObjectKind::okTable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meta.ObjectExists(c.name, c.kind), c.want);
    }
    EXPECT_TRUE(meta.TableExists("SYS_CONFIG"));
    EXPECT_FALSE(meta.TableExists("sys_config"));
    EXPECT_TRUE(meta.ProcedureExists("READ_CONFIG"));
    EXPECT_FALSE(meta.ProcedureExists("READ_CFGINTVALUE"));
    EXPECT_EQ(errors, 0);
}

// In the new database the quoted name is stored as sys_config, so only that exact spelling finds
// it.
TEST_F(FBMetaInfo, LowerCaseTableInTheSystemTablesIsFoundOnlyByItsExactName) {
    // A quoted name keeps its case; only the new databases' dialect can create one.
    auto d3 = testdb::connectNew(testdb::createNew(dir.path("d3.fdb")));
    testdb::exec(*d3, "create table \"sys_config\" (\"cfg_id\" integer)");
    const TFBMetaInfo meta(*d3);
    EXPECT_TRUE(meta.TableExists("sys_config"));
    EXPECT_FALSE(meta.TableExists("SYS_CONFIG"));
}

// Members come back in system-table order, so the lists are sorted before comparing. A procedure's
// list holds its input and output parameters alike. An unknown object, a wrong case of its name or
// the wrong kind each give an empty list.
TEST_F(FBMetaInfo, MemberNames) {
    const TFBMetaInfo meta(*conn);
    QStringList columns = meta.GetMemberNames("SYS_CONFIG", TFBObjectKind::okTable);
    columns.sort();
    EXPECT_EQ(columns, QStringList({"CFG_ID", "CFG_VALUE"}));  // without the padding blanks
    QStringList params = meta.GetMemberNames("READ_CONFIG", TFBObjectKind::okProcedure);
    params.sort();
    EXPECT_EQ(params, QStringList({"CFG_ID", "DEF_VALUE", "RETURN_VALUE"}));
    EXPECT_TRUE(meta.GetMemberNames("NO_SUCH_TABLE", TFBObjectKind::okTable).isEmpty());
    EXPECT_TRUE(meta.GetMemberNames("sys_config", TFBObjectKind::okTable).isEmpty());
    EXPECT_TRUE(meta.GetMemberNames("SYS_CONFIG", TFBObjectKind::okProcedure).isEmpty());
}

// The member name matches in any case, the object name only exactly; a prefix such as CFG matches
// nothing.
TEST_F(FBMetaInfo, MemberTestIgnoresCase) {
    const TFBMetaInfo meta(*conn);
    const struct {
        const char* object;
        const char* member;
        TFBObjectKind kind;
        bool want;
    } cases[] = {
        {"SYS_CONFIG", "CFG_ID", TFBObjectKind::okTable, true},
        {"SYS_CONFIG", "cfg_id", TFBObjectKind::okTable, true},
        {"SYS_CONFIG", "CFG", TFBObjectKind::okTable, false},
        {"sys_config", "CFG_ID", TFBObjectKind::okTable, false},  // the object name still counts exactly
        {"READ_CONFIG", "def_value", TFBObjectKind::okProcedure, true},
        {"READ_CONFIG", "RETURN_VALUE", TFBObjectKind::okProcedure, true},
        {"READ_CONFIG", "CFG_VALUE", TFBObjectKind::okProcedure, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + "." + c.member);
        EXPECT_EQ(meta.MemberExists(c.object, c.member, c.kind), c.want);
    }
    EXPECT_TRUE(meta.FieldExists("SYS_CONFIG", "cfg_id"));
    EXPECT_FALSE(meta.FieldExists("SYS_CONFIG", "RETURN_VALUE"));
}

// The cases cover a present and an absent value, a lower-case column name, a view, a wrong-case
// table name, an unknown table and an unknown column. All of them answer without a database error.
TEST_F(FBMetaInfo, RecordExists) {
    const TFBMetaInfo meta(*conn);
    const struct {
        const char* table;
        const char* field;
        qint32 value;
        bool want;
    } cases[] = {
        {"SYS_CONFIG", "CFG_ID", 10100, true},         {"SYS_CONFIG", "cfg_id", 10100, true},
        {"SYS_CONFIG", "CFG_ID", 10200, true},         {"SYS_CONFIG", "CFG_ID", 10101, false},
        {"SYS_CONFIG", "CFG_ID", -10100, false},       {"V_CONFIG", "CFG_ID", 10100, true},
        {"sys_config", "CFG_ID", 10100, false},        {"NO_SUCH_TABLE", "CFG_ID", 10100, false},
        {"SYS_CONFIG", "NO_SUCH_FIELD", 10100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field);
        EXPECT_EQ(meta.RecordExists(c.table, c.field, c.value), c.want);
    }
    EXPECT_EQ(errors, 0);
}

// NO_ID exists but has no CFG_ID, and NO_SUCH_TABLE does not exist; both give false without
// onError being called. After a row is inserted, the same table with its real column finds it, so
// the earlier false came from the missing column and not from an empty table.
TEST_F(FBMetaInfo, RecordExistsSendsNoCountQueryWhenTheColumnIsMissing) {
    // Sent anyway, the count query would fail with "Column unknown" and pass onError.
    const TFBMetaInfo meta(*conn);
    EXPECT_FALSE(meta.RecordExists("NO_ID", "CFG_ID", 10100));
    EXPECT_FALSE(meta.RecordExists("NO_SUCH_TABLE", "CFG_ID", 10100));
    EXPECT_EQ(errors, 0);
    testdb::exec(*conn, "insert into NO_ID values (10100)");
    EXPECT_TRUE(meta.RecordExists("NO_ID", "VALUE_ID", 10100));
}

// Both names are found in the system tables, so only the plain-identifier check stops them.
// RecordExists raises a DbError instead of putting "T 1" or "ID x" into the SQL text.
TEST_F(FBMetaInfo, NamesThatAreNoPlainIdentifiersNeverReachTheStatement) {
    auto d3 = testdb::connectNew(testdb::createNew(dir.path("d3.fdb")));
    testdb::exec(*d3, "create table \"T 1\" (\"ID x\" integer)");
    testdb::exec(*d3, "insert into \"T 1\" values (1)");
    const TFBMetaInfo meta(*d3);
    ASSERT_TRUE(meta.TableExists("T 1"));
    ASSERT_TRUE(meta.FieldExists("T 1", "ID x"));
    EXPECT_THROW(meta.RecordExists("T 1", "ID x", 1), db::DbError);
}

// After disconnect the system-table queries fail: the DbError reaches the test, and onError has
// seen it first.
TEST_F(FBMetaInfo, ErrorsReachTheCaller) {
    const TFBMetaInfo meta(*conn);
    conn->disconnect();
    EXPECT_THROW(meta.TableExists("SYS_CONFIG"), db::DbError);
    EXPECT_THROW(meta.GetMemberNames("SYS_CONFIG", TFBObjectKind::okTable), db::DbError);
    EXPECT_GT(errors, 0);
}

}  // namespace
