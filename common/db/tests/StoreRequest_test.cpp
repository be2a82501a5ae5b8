// Rows appended through the looping store request against the same rows through a plain
// INSERT: every column type of the new databases, errors in the middle of a run, commits
// and rollbacks while the request runs.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <vector>

#include "TestDb.h"
#include "db/Command.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"

namespace {

// Both test tables get these 19 columns. DEF and TRG are not in kNames, so neither path sets them:
// DEF takes its default and TRG is set by the trigger made in SetUp, and the comparison still
// covers both.
const char* const kColumns =
    "(id integer not null, s smallint, i integer, b bigint, n2 numeric(9,2), n4 numeric(18,4), "
    "d double precision, f float, dt date, tm time, ts timestamp, c char(5), v varchar(20), "
    "o varchar(8) character set octets, m blob sub_type text, bin blob sub_type 0, bo boolean, "
    "def varchar(10) default 'vorgabe', trg integer)";

// The 17 columns the tests set, in upper case as the engine stores unquoted names; each one serves
// both as the column name for indexOf and as the parameter name of the plain INSERT.
const QStringList kNames{"ID", "S",  "I", "B", "N2", "N4", "D",   "F", "DT",
                         "TM", "TS", "C", "V", "O",  "M",  "BIN", "BO"};

struct Row {
    const char* label;
    QVariantList values;  // in the order of kNames; an invalid QVariant is NULL
};

std::vector<Row> rows() {
    // 27 characters repeated 1,500 times give 40,500 characters.
    const QString memo = QString("Ölwanne, Türgriff, Spiegel ").repeated(1500);  // beyond 32 KB
    QByteArray binary;
    // 70,000 bytes, more than 65,535; since 7 and 256 share no factor, every 256 consecutive bytes
    // hold each byte value once, zero included.
    for (int i = 0; i < 70000; ++i) binary.append(char(i * 7));
    // Ids 1 to 5, each with 17 values in the order of kNames. The rounding row holds values finer
    // than their columns keep, so both paths must round them the same way; no fixed result is
    // expected, only equality with the plain INSERT.
    return {
        {"plain",
         {1, 12, 345678, Q_INT64_C(1234567890123), 12.34, 99.1234, 3.25, 1.5, QDate(2004, 2, 29),
          QTime(13, 45, 7), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), "ab", "Kotflügel",
          QByteArray("\x01\x00\xff", 3), "kurz", QByteArray("bin"), true}},
        {"all NULL", {2, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}},
        {"extremes",
         {3, -32768, 2147483647, Q_INT64_C(-9223372036854775807), -9999999.99, -99999999999999.9999, -1e300,
          3.4e38f, QDate(1, 1, 1), QTime(0, 0, 0), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), "12345",
          QString("ß").repeated(20), QByteArray(8, '\0'), memo, binary, false}},
        {"empty texts",
         {4,
          0,
          0,
          0,
          0,
          0,
          0.0,
          0.0f,
          QDate(2000, 1, 1),
          QTime(12, 0),
          QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
          "",
          "",
          QByteArray(""),
          "",
          QByteArray(""),
          {}}},
        {"rounding",
         {5, 1, 1, 1, 0.005, 1.00005, 0.1, 0.1f, QDate(2026, 12, 14), QTime(1, 2, 3, 400),
          QDateTime(QDate(2026, 12, 14), QTime(1, 2, 3, 456)), " x ", "  führend", QByteArray("a"), "€",
          QByteArray(1, '\xff'), true}},
    };
}

// Flattens every column of every row, ordered by id, into one list, so with 19 columns entry i
// belongs to row i / 19 + 1 and column i % 19.
QVariantList contentOf(db::Connection& connection, const QString& table) {
    db::Query q(connection);
    q.setSql(QStringLiteral("select * from %1 order by id").arg(table));
    QVariantList all;
    for (q.open(); !q.eof(); q.next())
        for (int i = 0; i < q.fieldCount(); ++i) all << q.field(i).value();
    return all;
}

class StoreRequestTest : public ::testing::Test {
protected:
    // Creates LOOPED and PLAIN alike; arg fills every %1 of the trigger text with the one name, so
    // each table gets its own trigger setting TRG to twice the id.
    void SetUp() override {
        newDb = testdb::connectNew(testdb::createNew(dir.path("new.fdb")));
        for (const char* name : {"LOOPED", "PLAIN"}) {
            testdb::exec(*newDb, QStringLiteral("create table %1 %2").arg(name, kColumns));
            testdb::exec(*newDb, QStringLiteral("create trigger %1_bi for %1 before insert as "
                                                "begin new.trg = new.id * 2; end")
                                     .arg(name));
        }
    }
    // Declared before newDb, so it is destroyed after the connection.
    testdb::Folder dir;
    std::unique_ptr<db::Connection> newDb;
};

TEST_F(StoreRequestTest, EveryColumnTypeArrivesAsThroughAPlainInsert) {
    // One transaction carries both the looped table and the plain command, so both paths write
    // under the same conditions.
    db::Transaction write(*newDb);
    db::Table looped(*newDb, &write);
    looped.setTableName("looped");  // as a mapping names it: the engine keeps it in upper case
    looped.open();
    db::Command plain(*newDb, &write);
    QStringList marks;
    // Markers :ID, :S and so on, named after the columns, so param(kNames[k]) finds each one.
    for (const QString& name : kNames) marks << ":" + name;
    plain.setSql(QStringLiteral("insert into plain (%1) values (%2)").arg(kNames.join(','), marks.join(',')));
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.label);
        looped.append();
        for (int k = 0; k < kNames.size(); ++k) {
            looped.setValue(looped.indexOf(kNames[k]), row.values[k]);
            plain.param(kNames[k]) = row.values[k];
        }
        looped.post();
        // Each post must report that it went through the looping request, else the test would
        // compare some other path.
        EXPECT_TRUE(looped.lastPostLooped());
        plain.execute();
    }
    write.commit();
    const QVariantList got = contentOf(*newDb, "LOOPED");
    const QVariantList want = contentOf(*newDb, "PLAIN");
    ASSERT_EQ(got.size(), want.size());
    // 5 rows times 19 columns, DEF and TRG included.
    ASSERT_EQ(got.size(), 5 * 19);
    for (int i = 0; i < got.size(); ++i) {
        // For example i = 20 is reported as row 2, column 1.
        SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(i / 19 + 1).arg(i % 19).toStdString());
        EXPECT_EQ(got[i], want[i]);
    }
    // The default and the trigger did their part on both paths.
    EXPECT_EQ(
        testdb::scalar(*newDb, "select count(*) from looped where def = 'vorgabe' and trg = id * 2").toInt(),
        5);
}

// Ids 1, 2, 3, 7, 9 and 5 pass, six rows; the four refused rows in between must not end the run,
// and id 5 comes after all of them.
TEST_F(StoreRequestTest, AFailedRowLeavesTheOthersAndTheRunGoesOn) {
    db::Transaction write(*newDb);
    db::Table t(*newDb, &write);
    t.setTableName("LOOPED");
    t.open();
    struct Case {
        int id;
        const char* column;
        QVariant text;
        bool fails;
    };
    // Texts one character too long, also where their bytes would fit the message: the
    // engine must refuse them as it does for an INSERT.
    const std::vector<Case> cases{{1, "V", "eins", false},
                                  {2, "V", "zwei", false},
                                  {0, "V", "kein Schlüssel", true},
                                  {3, "V", "drei", false},
                                  {4, "V", QString("x").repeated(21), true},
                                  {6, "V", QString("ä").repeated(21), true},
                                  {7, "V", QString("ä").repeated(20), false},
                                  {8, "C", QString("ä").repeated(6), true},
                                  {9, "C", QString("äääää"), false},
                                  {5, "V", "fünf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        t.append();
        // Id 0 stands for no ID set: the column stays NULL and its not null rule refuses the row.
        if (c.id) t.setValue(t.indexOf("ID"), c.id);
        t.setValue(t.indexOf(c.column), c.text);
        // V holds 20 characters and C holds 5: 21 characters fail and 20 pass in V, 6 fail and 5
        // pass in C, whatever letters they are.
        if (c.fails)
            EXPECT_THROW(t.post(), db::DbError);
        else
            EXPECT_NO_THROW(t.post());
    }
    write.commit();
    // Only the six accepted rows remain after the commit; no refused row left anything behind.
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from looped").toInt(), 6);
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from looped where id in (1, 2, 3, 5, 7, 9)").toInt(),
              6);
}

// Commits at 700 and 2100, rollback at 1400, final commit after 2600: rows 1..700, 1401..2100 and
// 2101..2600 stay, 700 + 700 + 500 = 1900.
TEST_F(StoreRequestTest, CommitsAndRollbacksWhileTheRequestRuns) {
    db::Transaction write(*newDb);
    db::Table t(*newDb, &write);
    t.setTableName("LOOPED");
    t.open();
    // 2,600 rows: the request starts anew within a transaction, and each commit and the
    // rollback meet it running.
    for (int id = 1; id <= 2600; ++id) {
        t.append();
        t.setValue(t.indexOf("ID"), id);
        t.setValue(t.indexOf("M"), QStringLiteral("Zeile %1").arg(id));
        t.post();
        // Every 700th row ends the transaction while the table keeps appending under it.
        if (id % 700 == 0) {
            if (id == 1400)
                write.rollback();  // rows 701..1400 go
            else
                write.commit();
            // Starts write again, since the following posts need a running transaction in the same
            // object the table was given.
            write.start();
        }
    }
    write.commit();
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from looped").toInt(), 1900);
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from looped where id between 701 and 1400").toInt(), 0);
    // Each kept row still carries its own text in the blob column M.
    EXPECT_EQ(testdb::scalar(*newDb, "select count(*) from looped where m = 'Zeile ' || id").toInt(), 1900);
}

}  // namespace
