// Values converted on their way into a new column against the engine's own conversion of the
// same input: a floating-point number onto an exact numeric column, a text onto a timestamp
// or a time. The layer converts them itself (the looping store request sends the column's own
// type), so each must come out exactly as the engine's CAST makes it, or the new database holds
// a different cent than the old one would have given, and the check compares what the layer
// computed with itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestDb.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"

namespace {

// The exact numeric columns the new databases use, each with the source kept beside it.
const char* const kTable =
    "create table conv (id integer not null, d double precision, f float, n2 numeric(15,2), "
    "s2 numeric(4,2), l2 numeric(9,2), n4 numeric(18,4), f2 numeric(15,2), "
    "tx varchar(40), ts timestamp, tt varchar(20), tm time)";

struct Number {
    double value;
    bool small;  // fits numeric(4,2) and numeric(9,2) as well
};

std::vector<Number> numbers() {
    std::vector<Number> out;
    // Every half-way case at two decimals below ten: 0.005, 0.015, ... 9.995, and their negatives.
    for (int k = 5; k <= 9995; k += 10) {
        out.push_back({k / 1000.0, true});
        out.push_back({-k / 1000.0, true});
    }
    // Half-way cases at four decimals, and the last step below and above a half.
    for (const double v : {0.00005, 1.00005, 2.00015, 99.12345, -0.00015, 0.0049999999999999,
                           0.0050000000000001, 2.675, 1.115, 8.345, 0.285, 1.005, 0.0, -0.0, 0.004, -0.004})
        out.push_back({v, true});
    // Large prices, and values near 2^53 where a double no longer holds every cent.
    const double p53 = std::ldexp(1.0, 53);
    for (const double v :
         {p53 / 100, p53 / 100 + 0.005, p53 / 1000, p53 / 1000 + 0.0005, 12345678901.005, -12345678901.005,
          9999999999999.99, p53 / 100 - 1, std::nextafter(p53 / 100, 0.0), -p53 / 100, p53 / 10000 + 0.00005})
        out.push_back({v, false});
    return out;
}

// Timestamps and times as the old data may hold them as text.
const std::vector<const char*> kStamps{"29.02.2000 23:59:59.9999", "2000-02-29 23:59:59.9999",
                                       "01.01.0001 00:00:00.0001", "31.12.9999 23:59:59.9999",
                                       "14.12.2026 08:15:30.5",    "14.12.2026 08:15:30.05",
                                       "14.12.2026 08:15:30.123",  "14.12.2026 08:15",
                                       "2026-12-14 08:15:30.1234", "1.3.2024",
                                       "2024-3-1 7:05:09.0010"};
const std::vector<const char*> kTimes{"23:59:59.9999", "00:00:00.0001", "08:15:30.5", "8:15", "12:00:00.123"};

class EngineRoundingTest : public ::testing::Test {
protected:
    void SetUp() override {
        newDb = testdb::connectNew(testdb::createNew(dir.path("new.fdb")));
        testdb::exec(*newDb, kTable);
    }

    // Each row written through the layer as the copy writes it: the source column and the
    // converted column get the same variant.
    void write(const std::vector<Number>& values) {
        db::Transaction tr(*newDb);
        db::Table t(*newDb, &tr);
        t.setTableName("CONV");
        t.open();
        int id = 0;
        for (const Number& n : values) {
            t.append();
            t.setValue(t.indexOf("ID"), ++id);
            t.setValue(t.indexOf("D"), n.value);
            t.setValue(t.indexOf("N2"), n.value);
            t.setValue(t.indexOf("N4"), n.value);
            if (n.small) {
                t.setValue(t.indexOf("S2"), n.value);
                t.setValue(t.indexOf("L2"), n.value);
                // A single-precision source rounds with the engine's own margin for floats.
                t.setValue(t.indexOf("F"), float(n.value));
                t.setValue(t.indexOf("F2"), float(n.value));
            }
            t.post();
        }
        for (size_t k = 0; k < std::max(kStamps.size(), kTimes.size()); ++k) {
            t.append();
            t.setValue(t.indexOf("ID"), ++id);
            if (k < kStamps.size()) {
                t.setValue(t.indexOf("TX"), QString::fromLatin1(kStamps[k]));
                t.setValue(t.indexOf("TS"), QString::fromLatin1(kStamps[k]));
            }
            if (k < kTimes.size()) {
                t.setValue(t.indexOf("TT"), QString::fromLatin1(kTimes[k]));
                t.setValue(t.indexOf("TM"), QString::fromLatin1(kTimes[k]));
            }
            t.post();
        }
        tr.commit();
    }

    // Pairs of (written, engine's CAST of the source), as text, for every row.
    void expectEngineValues(const QString& pairs, int expectedRows) {
        db::Query q(*newDb);
        q.setSql(QStringLiteral("select id, d, tx, tt, %1 from conv order by id").arg(pairs));
        int rows = 0;
        for (q.open(); !q.eof(); q.next(), ++rows) {
            SCOPED_TRACE(QStringLiteral("row %1, source %2 / \"%3\" / \"%4\"")
                             .arg(q.field(0).asString(),
                                  QString::number(q.field(1).value().toDouble(), 'g', 17),
                                  q.field(2).asString(), q.field(3).asString())
                             .toStdString());
            for (int i = 4; i + 1 < q.fieldCount(); i += 2)
                EXPECT_EQ(q.field(i).asString().toStdString(), q.field(i + 1).asString().toStdString())
                    << "column pair " << (i - 4) / 2;
        }
        EXPECT_EQ(rows, expectedRows);
    }

    testdb::Folder dir;
    std::unique_ptr<db::Connection> newDb;
};

QString pair(const char* column, const char* source, const char* type) {
    return QStringLiteral("cast(%1 as varchar(40)), cast(cast(%2 as %3) as varchar(40))")
        .arg(QLatin1String(column), QLatin1String(source), QLatin1String(type));
}

TEST_F(EngineRoundingTest, ExactNumericsTakeTheCentTheEngineGives) {
    const std::vector<Number> values = numbers();
    ASSERT_GE(values.size(), 2000u);
    write(values);
    // The narrow columns only where the value fits them: the engine's CAST of the others overflows.
    const char* small = "iif(s2 is null, null, d)";
    expectEngineValues(QStringList{pair("n2", "d", "numeric(15,2)"), pair("s2", small, "numeric(4,2)"),
                                   pair("l2", small, "numeric(9,2)"), pair("n4", "d", "numeric(18,4)"),
                                   pair("f2", "f", "numeric(15,2)")}
                           .join(u','),
                       int(values.size() + std::max(kStamps.size(), kTimes.size())));
    // The cases that double arithmetic alone gets wrong are among them, with the engine's cent.
    EXPECT_EQ(testdb::scalar(*newDb,
                             "select count(distinct d) from conv where (d = 1.005 and n2 = 1.01) or "
                             "(d = 0.145 and n2 = 0.15) or (d = 0.285 and n2 = 0.29) or "
                             "(d = -1.035 and n2 = -1.04)")
                  .toInt(),
              4);
}

TEST_F(EngineRoundingTest, TimestampsAndTimesFromTextKeepEveryFractionDigit) {
    write({});
    expectEngineValues(pair("ts", "tx", "timestamp") + u',' + pair("tm", "tt", "time"),
                       int(std::max(kStamps.size(), kTimes.size())));
    EXPECT_EQ(testdb::scalar(*newDb, "select cast(ts as varchar(30)) from conv where id = 1").toString(),
              QStringLiteral("2000-02-29 23:59:59.9999"));
}

}  // namespace
