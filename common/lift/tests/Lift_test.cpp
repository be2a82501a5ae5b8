// The lift end to end: a dialect-1 ISO8859_1 database made by Firebird 3 with every kind of
// object, written as a stream by the engine-fed source, restored through the service manager,
// and compared with the engine's own backup and restore of the same file.
#include "Lift.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <atomic>

#include "EngineSource.h"
#include "RawRows.h"
#include "TestDb.h"

namespace {

// The DDL that SetUp runs in this order on the old database. The order matters: domains come
// before the tables that use them, tables before their indices, views and triggers, and the
// exception before the trigger that raises it. Generators left at 1000, -17 and zero cover a
// positive, a negative and a zero value. Each statement passes through QString::fromUtf8, so
// literals such as 'Köln' reach the database as text and not as raw bytes.
const char* const kSchema[] = {
    "create domain d_name varchar(40) character set iso8859_1 not null",
    "create domain d_price numeric(15,2) default 0 check (value >= 0)",
    "create domain d_flag smallint default 1 check (value in (0, 1))",
    "create domain d_code char(5) collate de_de",
    "create table customer (id integer not null, name d_name, city varchar(30) default 'Köln', "
    "born date, balance d_price, rating double precision, small numeric(4,1), amount numeric(9,2), "
    "fl float, code d_code, active d_flag, note blob sub_type 1 segment size 80, pic blob sub_type 0, "
    "octets char(4) character set octets, created timestamp default 'now', "
    "label computed by (name || ' (' || city || ')'), constraint pk_customer primary key (id), "
    "constraint uq_customer_name unique (name), constraint ck_customer check (small < 1000))",
    "create table orders (order_no integer not null primary key, customer_id integer references customer "
    "(id) "
    "on delete cascade, total numeric(15,2), state char(1) default 'N', remark varchar(200))",
    "create table empty_table (a integer, b varchar(10))",
    "create index ix_customer_city on customer (city)",
    "create descending index ix_customer_born on customer (born)",
    "create index ix_orders_state on orders (state, total)",
    "alter index ix_orders_state inactive",
    "create view v_rich (id, name, balance) as select id, name, balance from customer where balance > 100",
    "create view v_orders as select o.order_no, c.name from orders o join customer c on c.id = o.customer_id",
    "create generator g_customer",
    "set generator g_customer to 1000",
    "create generator g_negative",
    "set generator g_negative to -17",
    "create generator g_zero",
    "create exception e_negative 'Der Saldo darf nicht negativ sein: Köln'",
    "create trigger customer_bi for customer active before insert position 0 as begin "
    "if (new.id is null) then new.id = gen_id(g_customer, 1); end",
    "create trigger orders_bu for orders inactive before update position 5 as begin "
    "if (new.total < 0) then exception e_negative; end",
    "create procedure p_customer_count (min_balance numeric(15,2)) returns (n integer, total double "
    "precision) as "
    "begin select count(*), sum(balance) from customer where balance >= :min_balance into :n, :total; "
    "suspend; end",
    "create procedure p_touch (id integer) as begin update customer set small = small where id = :id; end",
    "create role r_sales",
    "grant select on customer to r_sales",
    "grant select, update (city) on customer to public",
    "grant insert on orders to user2 with grant option",
    "grant execute on procedure p_customer_count to r_sales",
    "comment on database is 'Testdatenbank'",
    "comment on table customer is 'Kunden aus Köln'",
    "comment on column customer.city is 'Ort'",
    "comment on domain d_price is 'Geldbetrag'",
    "comment on procedure p_touch is 'Berührt eine Zeile'",
    "comment on exception e_negative is 'Fehler'",
    "comment on generator g_zero is 'Null'",
};

// Three customers: one with nearly every column filled, one with only id and name so the rest take
// defaults or NULL, and one without id. For that last one, customer_bi fills the id from
// gen_id(g_customer, 1), which is 1001 because the generator was set to 1000. The orders refer to
// customers 1 and 2, and one order holds nulls.
const char* const kRows[] = {
    "insert into customer (id, name, city, born, balance, rating, small, amount, fl, code, active, note, "
    "pic, "
    "octets) values (1, 'Müller', 'München', '1970-01-01', 1234.56, 1.5e300, 12.3, 1234567.89, 0.5, 'ÄÖÜ', "
    "1, "
    "'Eine Notiz mit Umlauten: äöüß', 'binär', 'ab')",
    "insert into customer (id, name) values (2, 'Nulls')",
    "insert into customer (name, city, balance, small, amount, active) values ('Generiert', '', 0, -99.9, "
    "-0.01, 0)",
    "insert into orders values (10, 1, 99.99, 'A', 'erste')",
    "insert into orders values (11, 1, null, null, null)",
    "insert into orders values (12, 2, 1e10, 'B', 'zweite')",
};

// The columns a format-6 stream carries, per catalog table, with a key to sort by.
struct Listing {
    // The catalog table that is queried. It is pasted unquoted into the select.
    const char* table;
    // Comma-separated column list that goes between select and from.
    const char* columns;
    // Filter for the rows being compared. "1=1" keeps every row, and the system-flag tests drop
    // the engine's own objects.
    const char* where;
    // Order-by column positions, so both databases list their rows in the same order and compare
    // line by line.
    const char* order;
};
// The catalog listings that describe runs against both databases. A column missing here is not
// compared.
const Listing kListings[] = {
    {"rdb$database", "rdb$description, rdb$character_set_name", "1=1", "1"},
    {"rdb$relations",
     "rdb$relation_name, rdb$view_blr, rdb$view_source, rdb$description, rdb$system_flag, rdb$owner_name, "
     "rdb$external_file",
     "coalesce(rdb$system_flag, 0) <> 1", "1"},
    {"rdb$relation_fields",
     "rdb$relation_name, rdb$field_name, rdb$field_source, rdb$field_position, rdb$null_flag, "
     "rdb$default_value, "
     "rdb$default_source, rdb$description, rdb$base_field, rdb$view_context, rdb$collation_id, "
     "rdb$update_flag",
     "coalesce(rdb$system_flag, 0) <> 1", "1, 2"},
    {"rdb$fields",
     "rdb$field_name, rdb$field_type, rdb$field_sub_type, rdb$field_length, rdb$field_scale, "
     "rdb$field_precision, "
     "rdb$character_set_id, rdb$collation_id, rdb$character_length, rdb$segment_length, rdb$null_flag, "
     "rdb$default_value, rdb$default_source, rdb$validation_blr, rdb$validation_source, rdb$computed_blr, "
     "rdb$computed_source, rdb$description, rdb$dimensions",
     "coalesce(rdb$system_flag, 0) <> 1", "1"},
    {"rdb$indices",
     "rdb$index_name, rdb$relation_name, rdb$unique_flag, rdb$segment_count, rdb$index_inactive, "
     "rdb$index_type, "
     "rdb$foreign_key, rdb$description",
     "coalesce(rdb$system_flag, 0) <> 1", "1"},
    {"rdb$index_segments", "rdb$index_name, rdb$field_name, rdb$field_position",
     "rdb$index_name not starting 'RDB$INDEX_'", "1, 3"},
    {"rdb$relation_constraints",
     "rdb$constraint_name, rdb$constraint_type, rdb$relation_name, rdb$deferrable, rdb$initially_deferred, "
     "rdb$index_name",
     "1=1", "1"},
    {"rdb$ref_constraints",
     "rdb$constraint_name, rdb$const_name_uq, rdb$match_option, rdb$update_rule, "
     "rdb$delete_rule",
     "1=1", "1"},
    {"rdb$check_constraints", "rdb$constraint_name, rdb$trigger_name", "1=1", "1, 2"},
    {"rdb$triggers",
     "rdb$trigger_name, rdb$relation_name, rdb$trigger_sequence, rdb$trigger_type, rdb$trigger_blr, "
     "rdb$trigger_source, rdb$description, rdb$trigger_inactive, rdb$system_flag, rdb$flags",
     "coalesce(rdb$system_flag, 0) <> 1", "1"},
    {"rdb$procedures",
     "rdb$procedure_name, rdb$procedure_inputs, rdb$procedure_outputs, rdb$procedure_blr, "
     "rdb$procedure_source, "
     "rdb$description, rdb$owner_name",
     "1=1", "1"},
    {"rdb$procedure_parameters",
     "rdb$procedure_name, rdb$parameter_name, rdb$parameter_number, rdb$parameter_type, rdb$description",
     "1=1", "1, 2"},
    {"rdb$exceptions", "rdb$exception_name, rdb$message, rdb$description", "1=1", "1"},
    // The stream's format has no comments on generators.
    {"rdb$generators", "rdb$generator_name", "coalesce(rdb$system_flag, 0) = 0", "1"},
    {"rdb$view_relations", "rdb$view_name, rdb$relation_name, rdb$view_context, rdb$context_name", "1=1",
     "1, 3"},
    {"rdb$user_privileges",
     "rdb$user, rdb$grantor, rdb$privilege, rdb$grant_option, rdb$relation_name, rdb$field_name, "
     "rdb$user_type, "
     "rdb$object_type",
     // Usage rights came after the stream's format: its restore grants them to PUBLIC as for
     // a database of that era, the round trip of a newer format does not.
     "rdb$privilege <> 'G' and rdb$relation_name not starting 'RDB$' and rdb$relation_name not starting "
     "'MON$' "
     "and rdb$relation_name not starting 'SEC$'",
     "1, 3, 5, 6"},
    {"rdb$roles", "rdb$role_name, rdb$owner_name", "coalesce(rdb$system_flag, 0) = 0", "1"},
};

// Turns one database into a list of lines. Each listing gives a "== table" header followed by its
// rows in rawrows' hex form. Then come each user generator's current value, every row of the three
// user tables, and the page size and dialect. Two databases whose lists are equal agree on all of
// these.
QStringList describe(const QString& path) {
    // The charset NONE connection returns text as stored bytes, so the two databases compare byte
    // for byte.
    auto c = rawrows::connect(path);
    QStringList out;
    for (const Listing& l : kListings) {
        out << QStringLiteral("== ") + QLatin1String(l.table);
        out << rawrows::rows(*c, QStringLiteral("select %1 from %2 where %3 order by %4")
                                     .arg(QLatin1String(l.columns), QLatin1String(l.table),
                                          QLatin1String(l.where), QLatin1String(l.order)));
    }
    // rawrows::rows returns each trimmed name as hex, so it is turned back to text before being
    // quoted into gen_id. A step of 0 reads the value without moving it, so after the insert
    // without an id this line reads G_CUSTOMER as 1001.
    for (const QString& g :
         rawrows::rows(*c, QStringLiteral("select trim(rdb$generator_name) from rdb$generators where "
                                          "coalesce(rdb$system_flag, 0) = 0 order by 1")))
        out << g + QStringLiteral(" = ") +
                   rawrows::rows(*c, QStringLiteral("select gen_id(\"%1\", 0) from rdb$database")
                                         .arg(QString::fromLatin1(QByteArray::fromHex(g.toLatin1()))))
                       .join(QString());
    // Names are pasted unquoted, and order by 1 sorts on id, order_no or a. EMPTY_TABLE
    // contributes only its header line.
    for (const char* table : {"CUSTOMER", "ORDERS", "EMPTY_TABLE"}) {
        out << QStringLiteral("== rows of ") + QLatin1String(table);
        out << rawrows::rows(*c, QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
    }
    // Both files must also agree on page size and SQL dialect.
    out << QStringLiteral("== pages");
    out << rawrows::rows(*c, QStringLiteral("select mon$page_size, mon$sql_dialect from mon$database"));
    return out;
}

// Makes the reference database. The sh -c pipeline feeds gbak's backup on stdout straight into
// gbak's restore from stdin, so no backup file is written. The single quotes hand each path to
// gbak as one word.
void engineBackupAndRestore(const QString& from, const QString& to) {
    QProcess p;
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("gbak -b -user SYSDBA '%1' stdout | gbak -c "
                                                  "-user SYSDBA stdin '%2'")
                                       .arg(from, to)});
    // Allows up to 120 s for backup and restore together. On a nonzero exit the pipeline's stderr
    // is printed.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Each test gets its own folder holding old.fdb with the full schema and rows. path() resolves
// file names inside that folder.
class LiftTest : public ::testing::Test {
protected:
    void SetUp() override {
        testdb::createOld(m_folder.path(QStringLiteral("old.fdb")));
        auto c = testdb::connectOld(m_folder.path(QStringLiteral("old.fdb")));
        // Schema before rows, because the inserts need the tables, domains and the id trigger.
        for (const char* sql : kSchema) testdb::exec(*c, QString::fromUtf8(sql));
        // The blob update that follows targets customer 2. Its note becomes three 30000-character
        // runs, 90000 characters in all. Its pic becomes 20000 zero bytes plus one 0xFF byte,
        // 20001 bytes in all.
        for (const char* sql : kRows) testdb::exec(*c, QString::fromUtf8(sql));
        // A blob of several segments and one beyond a page.
        testdb::exec(
            *c, QStringLiteral("update customer set note = cast(rpad('', 30000, 'x') as blob sub_type 1) "
                               "|| rpad('', 30000, 'y') || rpad('', 30000, 'z'), pic = cast(rpad('', "
                               "20000, ascii_char(0)) as blob sub_type 0) || ascii_char(255) where id = 2"));
    }
    // Joins a file name onto the test's folder.
    QString path(const char* name) const { return m_folder.path(QLatin1String(name)); }

    // Holds old.fdb, lifted.fdb and gbak.fdb of one test.
    testdb::Folder m_folder;
};

TEST_F(LiftTest, RestoredDatabaseEqualsTheEnginesOwnBackupAndRestore) {
    {
        // The block ends the connection, the source and the Lift before the engine's own backup
        // reads old.fdb.
        auto c = rawrows::connect(path("old.fdb"));
        // The source reads the old database through connection c.
        lift::EngineSource source(*c);
        QStringList lines;
        lift::LiftProgress progress;
        // Collects every line the restore reports. A non-empty list shows that the restore ran and
        // passed its output on.
        progress.restoreLine = [&](const QString& line) { lines << line; };
        // Streams the old database and restores it into lifted.fdb. Failures come out as
        // exceptions and end the test.
        lift::Lift(source, path("lifted.fdb")).run(progress);
        EXPECT_FALSE(lines.isEmpty());
    }
    // The same old file goes through the engine's own backup and restore, giving the reference.
    engineBackupAndRestore(path("old.fdb"), path("gbak.fdb"));
    const QStringList lifted = describe(path("lifted.fdb"));
    const QStringList engine = describe(path("gbak.fdb"));
    // Every listing holds rows (the catalog of each kind, three customers, three orders).
    EXPECT_GT(lifted.size(), 120);
    // Joined into one string, so a mismatch prints as two texts that can be diffed.
    EXPECT_EQ(lifted.join(QLatin1Char('\n')).toStdString(), engine.join(QLatin1Char('\n')).toStdString());
    // The lifted file may be neither readable nor writable by others, so both masked bits must be
    // zero.
    EXPECT_EQ(QFile::permissions(path("lifted.fdb")) & (QFile::ReadOther | QFile::WriteOther), 0);
}

// A small database for the ways a lift fails: each must leave no new file behind.
class LiftFailureTest : public ::testing::Test {
protected:
    // One table with one row, just enough for a lift that would otherwise succeed.
    void SetUp() override {
        testdb::createOld(path("old.fdb"));
        auto c = testdb::connectOld(path("old.fdb"));
        testdb::exec(*c, QStringLiteral("create table t (a integer, b varchar(10))"));
        testdb::exec(*c, QStringLiteral("insert into t values (1, 'eins')"));
    }
    QString path(const char* name) const { return m_folder.path(QLatin1String(name)); }
    // The lift's German message; empty when it succeeded.
    std::string liftInto(const QString& target, const std::atomic<bool>* cancel = nullptr) {
        // A fresh connection per call, so a test may change old.fdb before lifting.
        auto c = rawrows::connect(path("old.fdb"));
        lift::EngineSource source(*c);
        try {
            // Runs with default progress and the optional cancel flag. Only std::runtime_error is
            // caught, so any other exception fails the test.
            lift::Lift(source, target).run({}, cancel);
        } catch (const std::runtime_error& e) {
            // The message is returned so the test can search it for words.
            return e.what();
        }
        // An empty string means the lift succeeded.
        return {};
    }

    testdb::Folder m_folder;
};

// An existing target holding "keep" must be refused, and its content must stay unchanged.
TEST_F(LiftFailureTest, ATargetThatExistsIsLeftAlone) {
    QFile existing(path("new.fdb"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    const std::string message = liftInto(path("new.fdb"));
    EXPECT_NE(message.find("existiert bereits"), std::string::npos) << message;
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));
}

// The parent folder does not exist, so the restore cannot create the file. The message must carry
// both the phrase and the full target path.
TEST_F(LiftFailureTest, ARestoreThatCannotCreateTheFileNamesIt) {
    const QString target = path("missing-folder/new.fdb");
    const std::string message = liftInto(target);
    EXPECT_NE(message.find("konnte nicht aufgebaut werden"), std::string::npos) << message;
    EXPECT_NE(message.find(target.toStdString()), std::string::npos) << message;
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(LiftFailureTest, CancelEndsTheRestoreAndRemovesTheFile) {
    // The flag is already set before the run starts, so the lift is cancelled at its first check.
    const std::atomic<bool> cancel{true};
    const std::string message = liftInto(path("new.fdb"), &cancel);
    EXPECT_NE(message.find("abgebrochen"), std::string::npos) << message;
    EXPECT_FALSE(QFile::exists(path("new.fdb")));
}

TEST_F(LiftFailureTest, WhatTheStreamCannotCarryIsNamedAndNothingIsLeft) {
    auto c = testdb::connectOld(path("old.fdb"));
    // The message is 300 characters long. The message checked below must name the exception in its
    // stored upper case and the limit 255.
    testdb::exec(*c, QStringLiteral("create exception e_long '%1'").arg(QString(300, 'x')));
    // Closes this connection before liftInto opens its own on the same file.
    c->disconnect();
    const std::string message = liftInto(path("new.fdb"));
    EXPECT_NE(message.find("E_LONG"), std::string::npos) << message;
    EXPECT_NE(message.find("255"), std::string::npos) << message;
    EXPECT_FALSE(QFile::exists(path("new.fdb")));
}

// The same fixture lifts without error, and the row reads back in rawrows' hex form.
TEST_F(LiftFailureTest, SucceedsOnTheSameDatabase) {
    EXPECT_EQ(liftInto(path("new.fdb")), "");
    auto c = rawrows::connect(path("new.fdb"));
    EXPECT_EQ(rawrows::rows(*c, QStringLiteral("select a, b from t")),
              QStringList{QStringLiteral("01000000|65696e73")});
}

}  // namespace
