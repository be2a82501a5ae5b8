/*
 * Tests TovConfig, which reads numbered configuration entries through one of two generations of
 * storage: the newer SYS_CONFIG table with the READ_CONFIG family of procedures, or the older
 * SYS_CFG table with READ_CFGINTVALUE and READ_CFGSTRVALUE. Each test builds its own database file
 * from the SQL fragments below, with parts switched on or off by a Layout. It binds a TovConfig
 * with SetDatabase and checks which generation was chosen, how many calls were prepared and what
 * ReadInteger and ReadString return. Both generations hold entry 10100 with different values (293
 * against 250), so a read of 10100 shows which generation answered.
 */
#include "ovConfig.h"

#include <gtest/gtest.h>

#include "TestDb.h"

namespace {

// The two generations of configuration storage, in the application's own form.
const char* const kNewerTables[] = {
    "create table SYS_CONFIG (CFG_ID integer not null, CFG_VALUE varchar(255))",
    "create table SYS_USER_CONFIG (USER_ID integer not null, CFG_ID integer not null, CFG_VALUE "
    "varchar(255))",
};
// The body falls back to DEF_VALUE when no row matches, so a missing entry yields the caller's
// default as text rather than null.
const char* const kReadConfig =
    "create procedure READ_CONFIG (CFG_ID integer, DEF_VALUE varchar(255)) returns (RETURN_VALUE "
    "varchar(255)) as "
    "begin RETURN_VALUE = null; select CFG_VALUE from SYS_CONFIG where CFG_ID = :CFG_ID into :RETURN_VALUE; "
    "if (RETURN_VALUE is null) then RETURN_VALUE = DEF_VALUE; end";
// With READ_CONFIG these make four procedures in the newer layout, the same number the
// newer-generation tests expect from preparedCallCount.
const char* const kOtherNewerProcs[] = {
    "create procedure READ_USER_CONFIG (USER_ID integer, CFG_ID integer, DEF_VALUE varchar(255)) "
    "returns (RETURN_VALUE varchar(255)) as begin RETURN_VALUE = DEF_VALUE; end",
    "create procedure WRITE_CONFIG (CFG_ID integer, CFG_VALUE varchar(255)) as begin "
    "update SYS_CONFIG set CFG_VALUE = :CFG_VALUE where CFG_ID = :CFG_ID; end",
    "create procedure WRITE_USER_CONFIG (USER_ID integer, CFG_ID integer, CFG_VALUE varchar(255)) as begin "
    "end",
};
// The older generation keeps integers and strings in separate columns. Its 10100 row holds 250, so
// a read returning 250 came from SYS_CFG and 293 came from SYS_CONFIG.
const char* const kOlder[] = {
    "create table SYS_CFG (CFG_ID integer not null, INT_VALUE integer, STR_VALUE varchar(255))",
    "create procedure READ_CFGINTVALUE (ID integer, DEFVAL integer) returns (INTVAL integer) as "
    "begin INTVAL = null; select INT_VALUE from SYS_CFG where CFG_ID = :ID into :INTVAL; "
    "if (INTVAL is null) then INTVAL = DEFVAL; end",
    "create procedure READ_CFGSTRVALUE (ID integer, DEFVAL varchar(255)) returns (STRVAL varchar(255)) as "
    "begin STRVAL = null; select STR_VALUE from SYS_CFG where CFG_ID = :ID into :STRVAL; "
    "if (STRVAL is null) then STRVAL = DEFVAL; end",
    "insert into SYS_CFG values (10100, 250, null)",
    "insert into SYS_CFG values (10001, null, 'Autoverwertung Schäfer')",
};

// Default-constructed, every part is present and entry 10100 exists, which the tests treat as the
// newer generation; tests clear single fields with designated initializers to take one part away.
struct Layout {
    bool newerTables = true;
    bool readConfig = true;
    bool otherNewerProcs = true;
    bool older = true;
    const char* version = "293";  // value of entry 10100 in SYS_CONFIG; null: no row
};

// Tables come before procedures because READ_CONFIG and the older procedures select from
// SYS_CONFIG and SYS_CFG. The SYS_CONFIG rows are inserted last and only when that table was
// created. With version null the 10100 row is left out, which lets the older generation win
// although SYS_CONFIG exists.
void build(db::Connection& c, const Layout& l) {
    if (l.newerTables)
        for (const char* sql : kNewerTables) testdb::exec(c, sql);
    if (l.readConfig) testdb::exec(c, kReadConfig);
    if (l.otherNewerProcs)
        for (const char* sql : kOtherNewerProcs) testdb::exec(c, sql);
    if (l.older)
        for (const char* sql : kOlder) testdb::exec(c, sql);
    if (l.newerTables) {
        testdb::exec(c, "insert into SYS_CONFIG values (10001, 'Autoverwertung Schäfer GmbH')");
        if (l.version)
            testdb::exec(c, QStringLiteral("insert into SYS_CONFIG values (10100, '%1')").arg(l.version));
    }
}

class OvConfig : public ::testing::Test {
protected:
    // Creates a fresh file in the fixture's folder with the old-database helpers, so each name
    // must be unique within one test.
    std::unique_ptr<db::Connection> database(const QString& name, const Layout& layout) {
        auto c = testdb::connectOld(testdb::createOld(dir.path(name)));
        build(*c, layout);
        return c;
    }
    testdb::Folder dir;
};

// Entry 10001 holds text. Entry 10500 has no row, so every read of it returns whatever default was
// passed.
TEST_F(OvConfig, NewerGenerationReadsTheEntryAsNumber) {
    auto c = database("newer.fdb", {});
    TovConfig config;
    config.SetDatabase(c.get());
    EXPECT_TRUE(config.usesConfigTable());
    EXPECT_EQ(config.preparedCallCount(), 4);
    EXPECT_EQ(config.ReadInteger(10100, 10), 293);
    EXPECT_EQ(config.ReadString(10100, "x"), "293");
    EXPECT_EQ(config.ReadString(10001, ""), QStringLiteral("Autoverwertung Schäfer GmbH"));
    // a missing entry: READ_CONFIG hands back the default, as text
    EXPECT_EQ(config.ReadString(10500, "Vorgabe"), "Vorgabe");
    // Integer defaults come back unchanged for a missing entry, negative ones included.
    EXPECT_EQ(config.ReadInteger(10500, 7), 7);
    EXPECT_EQ(config.ReadInteger(10500, -3), -3);
}

// Each case rewrites entry 10100 in its own database and expects the same result for two different
// defaults, so a value that fails to convert yields 0, not the default. '2.5' is no integer and
// '99999999999' exceeds the qint32 range, so both give 0; '$126' is expected to read as 294.
TEST_F(OvConfig, NewerGenerationValueThatIsNoNumberGivesZero) {
    const struct {
        const char* value;
        qint32 want;
    } cases[] = {
        {"293", 293}, {"$126", 294}, {"29x", 0}, {"", 0}, {"zweihundert", 0}, {"2.5", 0}, {"99999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // &c - cases is the case's index, giving every case its own file v0.fdb, v1.fdb and so on.
        auto conn = database(QStringLiteral("v%1.fdb").arg(&c - cases), {});
        testdb::exec(
            *conn,
            QStringLiteral("update SYS_CONFIG set CFG_VALUE = '%1' where CFG_ID = 10100").arg(c.value));
        TovConfig config;
        config.SetDatabase(conn.get());
        ASSERT_TRUE(config.usesConfigTable());
        EXPECT_EQ(config.ReadInteger(10100, 10), c.want);
        EXPECT_EQ(config.ReadInteger(10100, 294), c.want);  // whatever the default
    }
}

// READ_CONFIG is altered to raise a user exception on every call, so both reads fail in the
// engine. ReadInteger swallows that and returns 0, not its default of 10, while ReadString lets
// the DbError through.
TEST_F(OvConfig, NewerGenerationFailingReadGivesZeroButReadStringRaises) {
    auto c = database("failing.fdb", {});
    testdb::exec(*c, "create exception E_CFG 'Konfiguration gesperrt'");
    testdb::exec(*c,
                 "alter procedure READ_CONFIG (CFG_ID integer, DEF_VALUE varchar(255)) "
                 "returns (RETURN_VALUE varchar(255)) as begin exception E_CFG; end");
    TovConfig config;
    config.SetDatabase(c.get());
    EXPECT_EQ(config.ReadInteger(10100, 10), 0);
    EXPECT_THROW(config.ReadString(10100, "10"), db::DbError);
}

// Without the 10100 row the store falls back to the older generation, although SYS_CONFIG and all
// four newer procedures exist, and it prepares none of the newer calls.
TEST_F(OvConfig, OlderGenerationWhenTheRowFor10100IsMissing) {
    auto c = database("norow.fdb", {.version = nullptr});
    TovConfig config;
    config.SetDatabase(c.get());
    EXPECT_FALSE(config.usesConfigTable());
    EXPECT_EQ(config.preparedCallCount(), 0);
    // 10100 has a row in SYS_CFG (250); 10200 has none, so the default 10 comes back.
    EXPECT_EQ(config.ReadInteger(10100, 10), 250);
    EXPECT_EQ(config.ReadInteger(10200, 10), 10);
    EXPECT_EQ(config.ReadString(10001, ""), QStringLiteral("Autoverwertung Schäfer"));
    EXPECT_EQ(config.ReadString(10999, "Vorgabe"), "Vorgabe");
}

// With kOlder left out there is no SYS_CFG and neither older procedure. Binding still succeeds,
// and the older generation is chosen; only the reads raise a DbError.
TEST_F(OvConfig, OlderGenerationNeedsItsProcedure) {
    auto c = database("noproc.fdb", {.older = false, .version = nullptr});
    TovConfig config;
    config.SetDatabase(c.get());
    EXPECT_FALSE(config.usesConfigTable());
    EXPECT_THROW(config.ReadInteger(10100, 10), db::DbError);
    EXPECT_THROW(config.ReadString(10100, "10"), db::DbError);
}

// Each layout after the first removes one condition of the newer generation: the SYS_CONFIG table,
// row 10100 or READ_CONFIG. Only the complete layout counts as newer. The free function
// UseConfigTable and a bound TovConfig must agree, and the 10100 read shows which generation
// answered.
TEST_F(OvConfig, GenerationTestsInOrder) {
    const struct {
        const char* name;
        Layout layout;
        bool newer;
    } cases[] = {
        {"everything", {}, true},
        {"no SYS_CONFIG", {.newerTables = false, .readConfig = false, .otherNewerProcs = false}, false},
        {"no row 10100", {.version = nullptr}, false},
        {"no READ_CONFIG", {.readConfig = false, .otherNewerProcs = false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = database(QStringLiteral("g%1.fdb").arg(&c - cases), c.layout);
        EXPECT_EQ(UseConfigTable(*conn), c.newer);
        TovConfig config;
        config.SetDatabase(conn.get());
        EXPECT_EQ(config.usesConfigTable(), c.newer);
        EXPECT_EQ(config.ReadInteger(10100, 10), c.newer ? 293 : 250);
    }
}

TEST_F(OvConfig, LowerCaseTableIsNotTheNewerGeneration) {
    // Only a delimited identifier keeps lower case: dialect 3 for the set-up.
    const QString path = dir.path("lower.fdb");
    db::Connection::createDatabase(path, 3, "ISO8859_1");
    auto c = testdb::connectNew(path);
    testdb::exec(*c, "create table \"sys_config\" (CFG_ID integer, CFG_VALUE varchar(255))");
    testdb::exec(*c, "insert into \"sys_config\" values (10100, '293')");
    testdb::exec(*c,
                 "create procedure READ_CONFIG (CFG_ID integer, DEF_VALUE varchar(255)) "
                 "returns (RETURN_VALUE varchar(255)) as begin RETURN_VALUE = '293'; end");
    for (const char* sql : kOlder) testdb::exec(*c, sql);
    TovConfig config;
    config.SetDatabase(c.get());
    // The quoted table is stored as sys_config, so the exact-name test for SYS_CONFIG misses it
    // even with READ_CONFIG present, and the older generation (250) answers.
    EXPECT_FALSE(config.usesConfigTable());
    EXPECT_EQ(config.ReadInteger(10100, 10), 250);
}

// SYS_CONFIG, row 10100 and READ_CONFIG make this the newer generation, but the other three
// procedures are missing. SetDatabase itself throws instead of a later read.
TEST_F(OvConfig, NewerGenerationWithAMissingProcedureFailsToBind) {
    auto c = database("partial.fdb", {.otherNewerProcs = false});
    TovConfig config;
    EXPECT_THROW(config.SetDatabase(c.get()), db::DbError);
}

// Rebinding releases the calls prepared for the previous connection before the generation is
// decided anew. The count drops to 0 for an older database and returns to 4 for the newer one.
TEST_F(OvConfig, SecondSetDatabaseFreesTheEarlierCallsFirst) {
    auto newer = database("a.fdb", {});
    auto older = database("b.fdb", {.version = nullptr});
    TovConfig config;
    config.SetDatabase(newer.get());
    ASSERT_EQ(config.preparedCallCount(), 4);

    config.SetDatabase(older.get());
    EXPECT_FALSE(config.usesConfigTable());
    EXPECT_EQ(config.preparedCallCount(), 0);
    EXPECT_EQ(config.ReadInteger(10100, 10), 250);

    config.SetDatabase(newer.get());
    EXPECT_EQ(config.preparedCallCount(), 4);
    EXPECT_EQ(config.ReadInteger(10100, 10), 293);

    // The calls are gone even when the new binding fails half-way.
    db::Connection closed;
    // A default-constructed Connection was never connected, so binding to it throws; the count is
    // checked after the throw.
    EXPECT_THROW(config.SetDatabase(&closed), db::DbError);
    EXPECT_EQ(config.preparedCallCount(), 0);
}

TEST_F(OvConfig, UnbindingKeepsTheGeneration) {
    auto c = database("unbind.fdb", {});
    TovConfig config;
    config.SetDatabase(c.get());
    // Passing nullptr releases the prepared calls but leaves the generation as it was, so reads
    // keep taking the newer path. ReadString raises, and ReadInteger turns the failure into 0.
    config.SetDatabase(nullptr);
    EXPECT_TRUE(config.usesConfigTable());
    EXPECT_EQ(config.preparedCallCount(), 0);
    EXPECT_THROW(config.ReadString(10100, ""), db::DbError);
    EXPECT_EQ(config.ReadInteger(10100, 10), 0);  // newer generation: errors read as 0
}

// A store that was never bound reports the older generation, and both reads raise. This differs
// from the unbound newer store above, where ReadInteger gives 0.
TEST_F(OvConfig, UnboundStore) {
    TovConfig config;
    EXPECT_FALSE(config.usesConfigTable());
    EXPECT_EQ(config.preparedCallCount(), 0);
    EXPECT_THROW(config.ReadInteger(10100, 10), db::DbError);
    EXPECT_THROW(config.ReadString(10100, ""), db::DbError);
}

}  // namespace
