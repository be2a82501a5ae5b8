// The vehicle type conversions: the build period and type approval rules alone, the phases
// called directly on two small databases, and a run of the real program on the sample
// installation.
#include "VehicleTypeConversion.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>
#include <utility>

#include "Installation.h"
#include "PhaseTestContext.h"
#include "SampleDataCopyRun.h"
#include "TestDb.h"
#include "db/Command.h"
#include "db/Query.h"
#include "ovMigMsg.h"

namespace {

// Tests VehicleTypeConversion at three levels: its two static helpers against tables of inputs,
// its four phases on two small databases, and the outcome of a full sample run. The VehicleTypes
// fixture creates only the tables the phases touch and fills the old database through addUserType
// and addStockItem. run() closes both connections, lets PhaseTestContext run the phases, then
// reopens the new database for the checks. Results are read back through links(), typeId(),
// texts() and the installation's ovData.log, and the last message is compared with kSuccess or
// kFailure.
const QString kSuccess = PhaseTestContext::kSuccess;
const QString kFailure = PhaseTestContext::kFailure;

// The table pins the rules down. The start is the text before the first ">" and must parse whole
// as a 16-bit year. The end falls back to 9999 when it is missing or not such a year, and it is
// still parsed when the start fails: ">2005" gives false but last 2005. Text after a second ">" is
// ignored.
TEST(ParseBuildPeriod, Texts) {
    const struct {
        const char* text;
        bool found;
        int first;  // -1: not looked at
        int last;
    } cases[] = {
        {"1998>2005", true, 1998, 2005},
        {"1998>", true, 1998, 9999},
        {"1998", true, 1998, 9999},
        {"2001", true, 2001, 9999},
        {" 2001 > 2004 ", true, 2001, 2004},  // the parts around ">" are trimmed
        {"1998>2005>2010", true, 1998, 2005},
        {"1998>bis heute", true, 1998, 9999},
        {"1998> ", true, 1998, 9999},
        {">2005", false, -1, 2005},
        {"", false, -1, 9999},
        {" 2001", false, -1, 9999},  // without ">" nothing is trimmed
        {"2001 ", false, -1, 9999},
        {"ab 2003", false, -1, 9999},
        {"ab 2003>2005", false, -1, 2005},
        {"70000", false, -1, 9999},  // no 16-bit year
        {"1998>70000", true, 1998, 9999},
        {"-5", false, -1, 9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start at 1, so a case expecting 9999 proves that last was written even when
        // the call returns false.
        quint16 first = 1;
        quint16 last = 1;
        EXPECT_EQ(VehicleTypeConversion::ParseBuildPeriod(QString::fromUtf8(c.text), first, last), c.found);
        // When no start is found, what the function leaves in first is not checked.
        if (c.first >= 0) {
            EXPECT_EQ(first, c.first);
        }
        EXPECT_EQ(last, c.last);
    }
}

// Exactly seven characters are kept unless all are zeros. A null QVariant and an empty string are
// both rejected, as are six or eight characters.
TEST(IsTypeApprovalNumber, OnlySevenCharactersAndNotAllZero) {
    const struct {
        QVariant value;
        bool kept;
    } cases[] = {
        {QString("0603496"), true}, {QString("1234567"), true}, {QString("0000000"), false},
        {QString(""), false},       {QString("123456"), false}, {QString("12345678"), false},
        {QVariant(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(VehicleTypeConversion::IsTypeApprovalNumber(c.value), c.kept);
    }
}

// The tables the four phases read in the old database and write in the new one.
class VehicleTypes : public ::testing::Test {
public:
    // Each test gets its own Installation, so both databases are created empty from its main
    // paths. The new database also gets the gen_typ_id sequence and the insert procedure without a
    // guard.
    void SetUp() override {
        old = testdb::connectOld(testdb::createOld(inst->oldMain()));
        for (const char* ddl : {
                 "create table kfz_userdef (schwackecode varchar(20) not null, fzart varchar(20), fabbez "
                 "varchar(40), "
                 "modellgrpbez varchar(40), modellbez varchar(60), werkscode varchar(20), kbanr varchar(10), "
                 "typbez varchar(60), motart varchar(20), katart varchar(20), ps smallint, kw smallint, "
                 "hubraum integer, aufbau varchar(30), tueren smallint, bauzeit varchar(20), mbjvon "
                 "smallint, "
                 "mbjbis smallint)",
                 "create table lager (lager_nr integer not null, schwackecode varchar(20), rel_id integer, "
                 "anzahl integer)",
                 "create table lager_rel (rel_id integer not null)",
                 "create table typ_rel (rel_id integer not null, schwackecode varchar(20) not null, auto_rel "
                 "smallint)",
                 "create table kfz_hersteller (fabcode varchar(10) not null, fabbez varchar(40))",
                 "create table kfz_modellgrp (modellgrpcode varchar(12) not null, modellgrpbez varchar(40))",
                 "create table sys_user (user_id integer not null, loginname varchar(31))",
             })
            testdb::exec(*old, ddl);
        fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
        for (const char* ddl : {
                 "create table kfz_typ (typ_id integer not null, typcode varchar(20), fabbez varchar(40), "
                 "ps smallint, bjvon integer, bjbis integer)",
                 "create sequence gen_typ_id",
                 "create table kfz_typ_kba (typ_id integer not null, kbanr varchar(10) not null)",
                 "create table lager_typ (lager_nr integer not null, typ_id integer not null)",
                 "create table kfz_stamm (fzg_id integer not null, aktion_fabcode varchar(10), aktion_fab "
                 "varchar(40))",
                 "create table lager_vorgabe (vorgabe_id integer not null, modellgrpcode varchar(12), "
                 "modellgrpbez varchar(40))",
                 "create table sys_reports (report_id integer not null, rep_data blob sub_type text)",
                 "create table ebay_anzeigen_titel (id integer not null, ebay_user_id integer not null, "
                 "felder varchar(500))",
             })
            testdb::exec(*fresh, ddl);
        // An empty guard lets the procedure insert every row it is called with.
        createProcedure("");
    }

    // The new database's procedure takes a subset of the old columns; guard is PSQL run first.
    void createProcedure(const QString& guard) {
        // The guard is spliced between begin and the insert, so a test can make chosen rows raise.
        // Because the statement is create or alter, a test can replace the procedure after SetUp.
        testdb::exec(
            *fresh,
            "create or alter procedure insert_kfz_typ (typ_id integer, typcode varchar(20), "
            "fabbez varchar(40), ps smallint, bjvon integer, bjbis integer) as begin " +
                guard + " insert into kfz_typ values (:typ_id, :typcode, :fabbez, :ps, :bjvon, :bjbis); end");
    }

    // Code, build period, type approval number (null for a null QVariant), mbjvon, mbjbis.
    void addUserType(const QString& code, const QVariant& buildPeriod, const QVariant& kbaNr,
                     const QVariant& from, const QVariant& to, const QString& manufacturer = "Volkswagen") {
        // Named parameters carry the manufacturer, so a name with an apostrophe needs no escaping.
        // ps is fixed at 101 so a later check can see this column reach the procedure's parameter
        // of the same name.
        db::execute(*old,
                    "insert into kfz_userdef (schwackecode, fabbez, ps, kbanr, bauzeit, mbjvon, mbjbis) "
                    "values (:CODE, :FAB, 101, :KBA, :BAU, :VON, :BIS)",
                    {{"CODE", code},
                     {"FAB", manufacturer},
                     {"KBA", kbaNr},
                     {"BAU", buildPeriod},
                     {"VON", from},
                     {"BIS", to}});
        // Commits at once so the rows are in the old database before run() closes this connection.
        old->defaultTransaction().commit();
    }

    // A stock item with its own code, linked through relation rel to the given type codes.
    void addStockItem(int lagerNr, const QString& code, int rel, int anzahl, const QStringList& typeCodes,
                      int autoRel = -1) {
        // Values are spliced into the SQL as text, so code must not contain a quote. One lager_rel
        // row is written for rel, then one typ_rel row for each type code. autoRel defaults to -1,
        // and a test expects no link from a row with 0.
        testdb::exec(*old, QString("insert into lager values (%1, '%2', %3, %4)")
                               .arg(lagerNr)
                               .arg(code)
                               .arg(rel)
                               .arg(anzahl));
        testdb::exec(*old, QString("insert into lager_rel values (%1)").arg(rel));
        for (const QString& t : typeCodes)
            testdb::exec(*old,
                         QString("insert into typ_rel values (%1, '%2', %3)").arg(rel).arg(t).arg(autoRel));
    }

    // The four phases in the data module's order, each only while the run goes on.
    Installation::Run run() {
        // Both connections are closed so the phases work on the databases through their own
        // context. fresh is reopened afterwards for the tests' queries.
        old.reset();
        fresh.reset();
        Installation::Run result;
        // Types are copied first, so CreateUsageLists can find the new ids of the user-defined
        // types they are linked to.
        result.messages = PhaseTestContext::run<VehicleTypeConversion>(
            *inst, &VehicleTypeConversion::CopyUserDefinedTypes,
            &VehicleTypeConversion::UpdatePromoManufacturers, &VehicleTypeConversion::UpdateModelGroupNames,
            &VehicleTypeConversion::CreateUsageLists);
        fresh = testdb::connectNew(inst->newMain());
        return result;
    }

    // Returns every (lager_nr, typ_id) link. The commit ends the read transaction, so a later read
    // starts a new one.
    std::set<std::pair<int, int>> links() {
        std::set<std::pair<int, int>> out;
        db::Query q(*fresh);
        q.setSql("select lager_nr, typ_id from lager_typ");
        for (q.open(); !q.eof(); q.next()) out.insert({q.field(0).asInteger(), q.field(1).asInteger()});
        q.close();
        fresh->defaultTransaction().commit();
        return out;
    }

    // Returns 0 when no type has the code. Generated ids start at 1, so 0 never matches a written
    // type. The code is spliced into the SQL unescaped.
    int typeId(const QString& code) {
        const QVariant id =
            testdb::scalar(*fresh, "select typ_id from kfz_typ where typcode = '" + code + "'");
        return id.isValid() ? id.toInt() : 0;
    }

    static QStringList texts(const Installation::Run& run) {
        QStringList out;
        for (const auto& m : run.messages) out << m.text;
        return out;
    }

    // Replaced in the block-commit test, so each of its cases runs on a fresh installation.
    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
    std::unique_ptr<db::Connection> old;
    std::unique_ptr<db::Connection> fresh;
};

// The seven rows show how the build years are chosen. When ParseBuildPeriod finds a start, both
// years come from bauzeit: 99002 gets 2001 and 9999 despite mbjvon 2000 and mbjbis 2006. Otherwise
// mbjvon and mbjbis are used: 99003 with "" gets 1998 and 2004. For 99004 (">2005", mbjvon null)
// the start stays null and the end is 2005.
TEST_F(VehicleTypes, UserDefinedTypesGetBuildYearsAndOnlyValidApprovalNumbers) {
    addUserType("99001", "1998>2005", "0603496", 1997, 2004, "Land Rover's");
    addUserType("99002", "2001", "0000000", 2000, 2006);
    addUserType("99003", "", "", 1998, 2004);
    addUserType("99004", ">2005", "123456", QVariant(), 2005);
    addUserType("99005", QVariant(), "12345678", 2002, 2005);
    addUserType("99006", "1998>", QVariant(), QVariant(), QVariant());
    addUserType("99007", "1999", "1234567", QVariant(), QVariant());
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    // The count appears once in the messages and once in the log.
    EXPECT_TRUE(texts(result).contains("7 Datensätze in Tabelle KFZ_TYPEN geschrieben"));
    EXPECT_EQ(inst->logLines("ovData.log")
                  .filter(QRegularExpression(" 7 Datensätze in Tabelle KFZ_TYPEN geschrieben$"))
                  .size(),
              1);

    const struct {
        const char* code;
        QVariant from;
        QVariant to;
    } years[] = {
        {"99001", 1998, 2005}, {"99002", 2001, 9999}, {"99003", 1998, 2004}, {"99004", QVariant(), 2005},
        {"99005", 2002, 2005}, {"99006", 1998, 9999}, {"99007", 1999, 9999},
    };
    std::set<int> ids;
    for (const auto& y : years) {
        SCOPED_TRACE(y.code);
        db::Query q(*fresh);
        q.setSql(
            QString("select typ_id, bjvon, bjbis, ps, fabbez from kfz_typ where typcode = '%1'").arg(y.code));
        q.open();
        ASSERT_FALSE(q.eof());
        ids.insert(q.field(0).asInteger());
        EXPECT_EQ(q.field(1).isNull(), y.from.isNull());
        if (!y.from.isNull()) {
            EXPECT_EQ(q.field(1).asInteger(), y.from.toInt());
        }
        // Every case expects an end year, so the null check is only made for the start.
        EXPECT_EQ(q.field(2).asInteger(), y.to.toInt());
        EXPECT_EQ(q.field(3).asInteger(), 101);  // columns reach parameters of the same name
        q.close();
    }
    // Seven rows draw seven generator values, starting at 1 in the new database.
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));  // one generator value each
    EXPECT_EQ(testdb::scalar(*fresh, "select fabbez from kfz_typ where typcode = '99001'").toString(),
              "Land Rover's");

    db::Query kba(*fresh);
    kba.setSql("select typ_id, kbanr from kfz_typ_kba order by kbanr");
    kba.open();
    QList<std::pair<int, QString>> rows;
    for (; !kba.eof(); kba.next()) rows.append({kba.field(0).asInteger(), kba.field(1).asString()});
    kba.close();
    EXPECT_EQ(rows,
              (QList<std::pair<int, QString>>{{typeId("99001"), "0603496"}, {typeId("99007"), "1234567"}}));
}

// Standard types are linked under their code negated, and only for items with a positive stock.
// 1001 with stock 2 gets -123456 and -123457. 1002 (0), 1006 (-1) and 1007 (auto_rel 0) get none.
// User-defined types are linked to their new ids even at stock 0, as for 1003. An unknown user
// code such as 99077 gives no link.
TEST_F(VehicleTypes, StandardLinksOnlyInStockUserDefinedLinksWhateverTheStock) {
    addUserType("99001", "2001", QVariant(), QVariant(), QVariant());
    addUserType("99002", "2002", QVariant(), QVariant(), QVariant());
    addStockItem(1001, "123456", 1, 2, {"123456", "123457"});  // in stock
    addStockItem(1002, "123456", 2, 0, {"123456"});            // not in stock
    addStockItem(1006, "123456", 6, -1, {"123456"});           // negative stock
    addStockItem(1007, "45678", 7, 3, {"45678"}, 0);           // linked by hand
    addStockItem(1003, "99001", 3, 0, {"99001", "99002"});     // user-defined, not in stock
    addStockItem(1004, "99077", 4, 1, {"99077"});              // no such user-defined type
    addStockItem(1005, "99002", 5, 1, {"99002"});
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    const std::set<std::pair<int, int>> expected{
        {1001, -123456},         {1001, -123457},         {1003, typeId("99001")},
        {1003, typeId("99002")}, {1005, typeId("99002")},
    };
    EXPECT_EQ(links(), expected);
    const QStringList t = texts(result);
    const qsizetype heading = t.indexOf("Fahrzeugverwendungslisten erstellen");
    ASSERT_GE(heading, 0);
    // The count right after the heading is 2, the two standard links of 1001, not all five links
    // in the table.
    EXPECT_EQ(t.value(heading + 1), "2 Datensätze in Tabelle LAGER_TYP geschrieben");
}

// With no user-defined rows the copy still writes its count of 0, both as a message and in the
// log.
TEST_F(VehicleTypes, EmptyUserTableStillReportsItsCount) {
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    EXPECT_TRUE(texts(result).contains("0 Datensätze in Tabelle KFZ_TYPEN geschrieben"));
    EXPECT_EQ(inst->logLines("ovData.log")
                  .filter(QRegularExpression(" 0 Datensätze in Tabelle KFZ_TYPEN geschrieben$"))
                  .size(),
              1);
}

// With the procedure gone, the first row fails and the run stops with an error.
TEST_F(VehicleTypes, MissingProcedureIsReportedAndEndsTheRun) {
    testdb::exec(*fresh, "drop procedure insert_kfz_typ");
    addUserType("99001", "2001", "1234567", QVariant(), QVariant());
    addUserType("99002", "2002", QVariant(), QVariant(), QVariant());
    addStockItem(1001, "123456", 1, 2, {"123456"});
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    // the phase still reports its count after the error status
    const QStringList t = texts(result);
    ASSERT_GE(t.indexOf(kFailure), 0);
    // Exactly one message follows the failure text: the type count of 0.
    EXPECT_EQ(t.mid(t.indexOf(kFailure) + 1), QStringList{"0 Datensätze in Tabelle KFZ_TYPEN geschrieben"});
    EXPECT_EQ(result.messages.last().status, msError);
    const QStringList log = inst->logLines("ovData.log");
    const qsizetype missing =
        log.indexOf(QRegularExpression(".* Datenbankobjekt INSERT_KFZ_TYP ist nicht vorhanden$"));
    const qsizetype firstError = log.indexOf(QRegularExpression(".* " + kFailure + "$"));
    ASSERT_GE(missing, 0);
    // The log line for the missing object comes directly before the first failure line.
    EXPECT_EQ(firstError, missing + 1);
    // the loop ends after the first row: one missing-object line, no generator value drawn
    EXPECT_EQ(log.filter("Datenbankobjekt INSERT_KFZ_TYP ist nicht vorhanden").size(), 1);
    // gen_id with an increment of 0 reads the sequence without moving it, so 0 means no value was
    // drawn.
    EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_typ_id, 0) from rdb$database").toInt(), 0);
    // Even 1001's standard links are missing, because the phases after the failed copy write
    // nothing.
    EXPECT_TRUE(links().empty());
}

// The procedure raises for 99002. Only 99001 is written, and the failure of the middle type stops
// 99003 as well.
TEST_F(VehicleTypes, FailedTypeKeepsTheLinksOfTheTypesBeforeIt) {
    // The exception text is looked for in the log below.
    testdb::exec(*fresh, "create exception e_typ 'kaputt'");
    createProcedure("if (typcode = '99002') then exception e_typ;");
    addUserType("99001", "2001", "1234567", QVariant(), QVariant());
    addUserType("99002", "2002", QVariant(), QVariant(), QVariant());
    addUserType("99003", "2003", QVariant(), QVariant(), QVariant());
    addStockItem(1003, "99001", 3, 0, {"99001", "99002", "99003"});
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().status, msError);
    EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from kfz_typ").toInt(), 1);
    EXPECT_EQ(links(), (std::set<std::pair<int, int>>{{1003, typeId("99001")}}));
    // a value is drawn for the failing type too; the loop stops after it
    EXPECT_EQ(testdb::scalar(*fresh, "select gen_id(gen_typ_id, 0) from rdb$database").toInt(), 2);
    // the approval numbers are not written once the status is no longer 1
    EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from kfz_typ_kba").toInt(), 0);
    // The count message gives 1, the single type written before the failure.
    EXPECT_TRUE(texts(result).contains("1 Datensätze in Tabelle KFZ_TYPEN geschrieben"));
    const QString log = inst->logLines("ovData.log").join('\n');
    EXPECT_TRUE(log.contains("kaputt"));
}

// Names are looked up by code in the old tables and written into the new ones. Codes with no match
// keep their name: fzg_id 3 with 'ZZ' keeps 'bleibt'. A lager_vorgabe row with a null code keeps
// its null name. The code X';-- and names with doubled quotes check that the values reach the
// database intact.
TEST_F(VehicleTypes, NamesWithQuotesReachTheNewDatabase) {
    for (const char* sql : {"insert into kfz_hersteller values ('LR', 'Land Rover''s')",
                            "insert into kfz_hersteller values ('VW', 'Volkswagen')",
                            "insert into kfz_hersteller values ('NN', null)",
                            "insert into kfz_hersteller values ('X'';--', 'boom')",
                            "insert into kfz_modellgrp values ('LR-DEF', 'Defender 110 ''Td5''')",
                            "insert into kfz_modellgrp values ('GOLF', 'Golf IV')"})
        testdb::exec(*old, sql);
    for (const char* sql :
         {"insert into kfz_stamm values (1, 'LR', null)", "insert into kfz_stamm values (2, 'VW', 'alt')",
          "insert into kfz_stamm values (3, 'ZZ', 'bleibt')", "insert into kfz_stamm values (4, 'NN', 'alt')",
          "insert into lager_vorgabe values (1, 'LR-DEF', null)",
          "insert into lager_vorgabe values (2, 'GOLF', null)",
          "insert into lager_vorgabe values (3, null, null)"})
        testdb::exec(*fresh, sql);
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    const QStringList t = texts(result);
    EXPECT_TRUE(t.contains("Aktionshersteller aktualisiert"));
    EXPECT_TRUE(t.contains("Modellgruppe aktualisiert"));
    const struct {
        const char* sql;
        QVariant want;
    } checks[] = {
        {"select aktion_fab from kfz_stamm where fzg_id = 1", "Land Rover's"},
        {"select aktion_fab from kfz_stamm where fzg_id = 2", "Volkswagen"},
        {"select aktion_fab from kfz_stamm where fzg_id = 3", "bleibt"},
        {"select aktion_fab from kfz_stamm where fzg_id = 4", ""},  // a null name goes in as text
        {"select count(*) from kfz_stamm", 4},
        {"select modellgrpbez from lager_vorgabe where vorgabe_id = 1", "Defender 110 'Td5'"},
        {"select modellgrpbez from lager_vorgabe where vorgabe_id = 2", "Golf IV"},
        {"select modellgrpbez from lager_vorgabe where vorgabe_id = 3", QVariant()},
        // the look-up indexes of the updates are gone again
        {"select count(*) from rdb$indices where rdb$index_name starting with 'TMP_'", 0},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.sql);
        const QVariant v = testdb::scalar(*fresh, c.sql);
        EXPECT_EQ(v.isNull(), c.want.isNull());
        if (!c.want.isNull()) {
            EXPECT_EQ(v.toString(), c.want.toString());
        }
    }
}

TEST_F(VehicleTypes, UpdatesWithoutTheirLookUpIndexStillUpdate) {
    // The index name taken already: the updates run without their index, and the index
    // that was there stays.
    testdb::exec(*fresh, "create index tmp_ix_namen on kfz_stamm (fzg_id)");
    testdb::exec(*old, "insert into kfz_hersteller values ('VW', 'Volkswagen')");
    testdb::exec(*fresh, "insert into kfz_stamm values (1, 'VW', null)");
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    EXPECT_EQ(testdb::scalar(*fresh, "select aktion_fab from kfz_stamm where fzg_id = 1").toString(),
              "Volkswagen");
    // The name comes from a fixed-width system column, so it is trimmed before the comparison.
    EXPECT_EQ(testdb::scalar(
                  *fresh, "select rdb$relation_name from rdb$indices where rdb$index_name = 'TMP_IX_NAMEN'")
                  .toString()
                  .trimmed(),
              "KFZ_STAMM");
}

// 500 stock items in stock, each linked to the same 500 standard types: 250,000 links.
TEST_F(VehicleTypes, LinksAreCommittedInBlocksOfOneHundredThousand) {
    // Without a failure, the count is reported after each committed block as a running total:
    // 100000, 200000, then the rest for 250000. A failure at insert 150000 keeps only the first
    // block and its one count.
    const struct {
        int failingInsert;  // 0: none
        int kept;
        QStringList counts;
    } cases[] = {
        {0, 250000, {"100000", "200000", "250000"}},
        {150000, 100000, {"100000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingInsert);
        // The first case uses the fixture's own setup. Later cases replace the installation and
        // run SetUp again.
        if (&c != &cases[0]) {  // every case on its own installation
            inst = std::make_unique<Installation>();
            SetUp();
        }
        testdb::exec(*old, "insert into lager_rel values (1)");
        // Five hundred items share relation 1 with stock 1, and relation 1 lists codes 1 to 500
        // with auto_rel -1. Every item is therefore linked to every code: 500 × 500 = 250,000
        // inserts.
        testdb::exec(*old,
                     "execute block as declare i integer = 1; begin while (i <= 500) do begin "
                     "insert into lager values (:i, '1', 1, 1); "
                     "insert into typ_rel values (1, cast(:i as varchar(10)), -1); i = i + 1; end end");
        if (c.failingInsert) {
            testdb::exec(*fresh, "create sequence g_links");
            testdb::exec(*fresh, "create exception e_links 'Abbruch'");
            // g_links counts each insert into lager_typ, and the trigger raises on the chosen one.
            testdb::exec(*fresh, QString("create trigger lager_typ_bi for lager_typ before insert as begin "
                                         "if (gen_id(g_links, 1) = %1) then exception e_links; end")
                                     .arg(c.failingInsert));
        }
        const auto result = run();
        EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from lager_typ").toInt(), c.kept);
        QStringList counted;
        for (const QString& text : texts(result).filter(" Datensätze in Tabelle LAGER_TYP geschrieben"))
            counted << text.section(' ', 0, 0);
        EXPECT_EQ(counted, c.counts);
        const QStringList logCounts =
            inst->logLines("ovData.log").filter(" Datensätze in Tabelle LAGER_TYP geschrieben");
        EXPECT_EQ(logCounts.size(), c.counts.size());
        ASSERT_FALSE(result.messages.isEmpty());
        EXPECT_EQ(result.messages.last().status, c.failingInsert ? msError : msFinished);
        // Closes the connection before the next case replaces inst.
        fresh.reset();
    }
}

// SampleDataCopyRun provides the result, the fresh connection and the column helper used below,
// all on the sample installation.
class SampleVehicleTypes : public SampleDataCopyRun {};

TEST_F(SampleVehicleTypes, EveryConversionIsVisible) {
    {
        SCOPED_TRACE("RunEndsWithSuccess");
        ASSERT_FALSE(result.messages.isEmpty());
        EXPECT_EQ(result.messages.last().text, kSuccess);
        EXPECT_EQ(result.messages.last().status, msFinished);
        // Not one message of the whole run may carry the error status.
        for (const auto& m : result.messages) EXPECT_NE(m.status, msError) << m.text.toStdString();
    }
    {
        SCOPED_TRACE("UserDefinedTypesAndApprovalNumbers");
        db::Query q(*fresh);
        // The left join keeps types without an approval number, which print with an empty fourth
        // field. Null years print as "null".
        q.setSql(
            "select t.typcode, t.bjvon, t.bjbis, k.kbanr from kfz_typ t left join kfz_typ_kba k on k.typ_id "
            "= t.typ_id "
            "order by t.typcode");
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next())
            rows << QStringList{q.field(0).asString(), q.field(1).isNull() ? "null" : q.field(1).asString(),
                                q.field(2).isNull() ? "null" : q.field(2).asString(), q.field(3).asString()}
                        .join(' ');
        q.close();
        EXPECT_EQ(rows, (QStringList{"99001 1998 2005 0603496", "99002 2001 9999 ", "99003 1998 2004 ",
                                     "99004 1998 9999 ", "99005 null 2005 ", "99006 2002 2005 ",
                                     "99008 2001 2004 0588675", "99009 2003 null 1234567"}));
    }
    {
        SCOPED_TRACE("UsageLinks");
        db::Query q(*fresh);
        q.setSql(
            "select l.lager_nr, coalesce(t.typcode, cast(-l.typ_id as varchar(20))) from lager_typ l "
            "left join kfz_typ t on t.typ_id = l.typ_id order by 1, 2");
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next()) rows << q.field(0).asString() + ":" + q.field(1).asString();
        q.close();
        EXPECT_EQ(rows,
                  (QStringList{"10001:12345", "10001:12346", "10002:23456", "10003:34567", "10003:34568",
                               "10004:123456", "10005:99001", "10008:56789", "10009:12345", "10009:12346",
                               "10011:99002", "10018:99001", "10018:99003"}));
    }
    {
        SCOPED_TRACE("ManufacturerAndModelGroupNames");
        // Null names print as "-", so rows left without a match stay visible in the list.
        EXPECT_EQ(
            column("select coalesce(aktion_fab, '-') from kfz_stamm order by fzg_id"),
            (QStringList{"Volkswagen", "BMW", "Opel", "Mercedes-Benz", "Citroën", "-", "-", "Land Rover's"}));
        EXPECT_EQ(column("select coalesce(modellgrpbez, '-') from lager_vorgabe order by vorgabe_id"),
                  (QStringList{"Golf IV", "3er (E46)", "Astra G", "C-Klasse (W203)", "C3 Pluriel", "-", "-",
                               "Defender 110 'Td5'"}));
    }
}

}  // namespace
