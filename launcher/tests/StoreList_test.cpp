// The stock-number list of the image selection, on a real old main database.
#include "StoreList.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "LauncherTestSupport.h"
#include "OldDatabase.h"

using launchertest::readFile;

namespace {

// "today" of every case; 3 months back is 15.03.2024, 6 months 15.12.2023, 12 months 15.06.2023.
const QDate kToday(2024, 6, 15);

// One sold position: its stock number, the kind written to VORGANG.VRG_ART, and the document's
// timestamp. In the cases below only kind "R" makes a number count as recently sold.
struct Sale {
    int lagerNr;
    const char* kind;
    QDateTime date;
};

// Builds a local date-time that defaults to midnight, so a sale given without a time sits exactly
// on a cut-off like the ones StoreListCutOff returns.
QDateTime on(int y, int m, int d, int hour = 0, int minute = 0) {
    return QDateTime(QDate(y, m, d), QTime(hour, minute));
}

class StoreListDb : public ::testing::Test {
protected:
    // Adds only the three tables, with only the columns these cases fill, to a freshly created old
    // main database.
    void SetUp() override {
        inst.createOldMain(launchertest::SmallInstallation::Generation::Newer, "294");
        auto c = connection();
        testdb::exec(*c, "create table LAGER (LAGER_NR integer not null, ANZAHL integer)");
        testdb::exec(*c,
                     "create table VORGANG (VRG_ID integer not null, VRG_ART char(1), VRG_DATUM timestamp)");
        testdb::exec(*c,
                     "create table VORGANG_POS (POS_ID integer not null, VRG_ID integer, LAGER_NR integer)");
    }

    // Each helper opens its own connection, commits and drops it, so every later connection and
    // BuildStoreList see the rows.
    std::unique_ptr<db::Connection> connection() const { return testdb::connectOld(inst.path("db/ov.fdb")); }

    void stock(std::initializer_list<std::pair<int, int>> rows) const {
        auto c = connection();
        for (const auto& [nr, count] : rows)
            db::execute(*c, "insert into LAGER values (:N, :A)", {{"N", nr}, {"A", count}});
        c->defaultTransaction().commit();
    }

    // Each sale becomes one document with exactly one position. m_id runs on across calls, so ids
    // stay unique when sales() is called more than once in a case.
    void sales(std::initializer_list<Sale> rows) {
        auto c = connection();
        for (const Sale& s : rows) {
            ++m_id;
            db::execute(*c, "insert into VORGANG values (:I, :K, :D)",
                        {{"I", m_id}, {"K", s.kind}, {"D", s.date}});
            // The same value goes into POS_ID and VRG_ID, which ties the position to the document
            // inserted just above.
            db::execute(*c, "insert into VORGANG_POS values (:I, :I, :N)", {{"I", m_id}, {"N", s.lagerNr}});
        }
        c->defaultTransaction().commit();
    }

    QList<qint32> numbers(int option) const {
        auto c = connection();
        QList<qint32> n = QueryStoreNumbers(*c, option, kToday);
        // Sorted because these cases compare sets. The order of the query's own result is checked
        // only by the file test.
        std::sort(n.begin(), n.end());
        return n;
    }

    launchertest::SmallInstallation inst;
    int m_id = 0;
};

// Builds the 32-byte fixed start of store.dat: 3 + 8 + 4 + 4 + 2 + 2 + 9 bytes.
QByteArray header() {
    QByteArray h("Ver");
    const double version = 1.91;
    char raw[8];
    std::memcpy(raw, &version, 8);
    h.append(raw, 8);  // little-endian on every machine we build for
    h.append("\x01\x00\x00\x00", 4).append("\x04\x00\x00\x00", 4).append("\x03\x00", 2).append("\x09\x00", 2);
    h.append("LAGER_NR\0", 9);
    return h;
}

}  // namespace

// Example: option 0 on 31.05.2024 goes back three months to 29.02.2024, since 31.02 does not
// exist. The day before that is 28.02, at 00:00.
TEST(StoreListCutOff, MidnightOfTheDayBeforeTheLimit) {
    const struct {
        int option;
        QDate today;
        QDate want;
    } cases[] = {
        {0, {2024, 6, 15}, {2024, 3, 14}},  {1, {2024, 6, 15}, {2023, 12, 14}},
        {2, {2024, 6, 15}, {2023, 6, 14}},  {0, {2024, 5, 31}, {2024, 2, 28}},
        {1, {2024, 5, 31}, {2023, 11, 29}}, {2, {2024, 2, 29}, {2023, 2, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " option " + std::to_string(c.option));
        EXPECT_EQ(StoreListCutOff(c.option, c.today), QDateTime(c.want, QTime(0, 0)));
    }
    // Only 0 to 2 have a cut-off, and -1 throws here. QueryStoreNumbers still accepts -1, meaning
    // every stock number.
    EXPECT_THROW(StoreListCutOff(-1, kToday), std::out_of_range);
    EXPECT_THROW(StoreListCutOff(3, kToday), std::out_of_range);
}

// The cut-off is exclusive. For option 0 it is 14.03.2024 00:00, so number 3, sold exactly then,
// is left out, while 12, sold at 09:00 that day, is listed. Numbers 1 and 8 qualify through
// positive stock. Number 8 is listed only once although it has stock and two sales.
TEST_F(StoreListDb, EachOptionTakesStockAndRecentSales) {
    stock(
        {{1, 5}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 3}, {9, -1}, {10, 0}, {11, 0}, {12, 0}});
    sales({
        {2, "R", on(2024, 3, 15)},   // exactly 3 months ago
        {3, "R", on(2024, 3, 14)},   // one day more
        {4, "A", on(2024, 6, 1)},    // a quote is no sale
        {5, "R", on(2023, 12, 15)},  // exactly 6 months ago
        {6, "R", on(2023, 6, 15)},   // exactly 12 months ago
        {7, "R", on(2023, 6, 14)},   // one day more than 12 months
        {8, "R", on(2024, 6, 1)},    // in stock and sold: listed once
        {8, "R", on(2024, 6, 2)},
        {9, "R", on(2024, 6, 10, 10, 30)},  // negative stock counts as none
        {11, "G", on(2024, 6, 10)},         // a credit note is no sale
        {12, "R", on(2024, 3, 14, 9, 0)},   // on the cut-off day, after its midnight
    });
    const struct {
        const char* name;
        int option;
        QList<qint32> want;
    } cases[] = {
        {"all images", -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"3 months", 0, {1, 2, 8, 9, 12}},
        {"6 months", 1, {1, 2, 3, 5, 8, 9, 12}},
        {"12 months", 2, {1, 2, 3, 5, 6, 8, 9, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers(c.option), c.want);
    }
}

// Each number becomes a 5-byte record, '\x01' followed by the number as 4 little-endian bytes.
// Three numbers give 32 + 15 = 47 bytes. The file must equal StoreFileBytes of the query's
// unsorted result.
TEST_F(StoreListDb, WrittenFileHoldsTheNumbersInQueryOrder) {
    stock({{30, 1}, {10, 0}, {20, 2}});
    BuildStoreList(LauncherFolders::forInstallation(inst.root()), -1, kToday);
    const QByteArray bytes = readFile(inst.path("store.dat"));
    QList<qint32> fromQuery;
    {
        auto c = connection();
        fromQuery = QueryStoreNumbers(*c, -1, kToday);
    }
    ASSERT_EQ(fromQuery.size(), 3);
    QByteArray want = header();
    for (qint32 n : fromQuery) {
        char le[4];
        qToLittleEndian(n, le);
        want.append('\x01').append(le, 4);
    }
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(StoreFileBytes(fromQuery), want);
}

// The same store.dat is rebuilt for each option. Equality with the header alone shows it is
// replaced, not appended to.
TEST_F(StoreListDb, NoQualifyingStockNumberGivesTheHeaderAlone) {
    stock({{1, 0}, {2, 0}});
    sales({{1, "R", on(2020, 1, 1)}});
    const LauncherFolders folders = LauncherFolders::forInstallation(inst.root());
    for (int option : {0, 1, 2}) {
        SCOPED_TRACE(option);
        BuildStoreList(folders, option, kToday);
        const QByteArray bytes = readFile(inst.path("store.dat"));
        EXPECT_EQ(bytes.size(), 32);
        EXPECT_EQ(bytes, header());
    }
}

// No old database at all: a store.dat left by an earlier run is deleted, not kept.
TEST(BuildStoreList, WithoutTheOldDatabaseTheFileIsGone) {
    launchertest::SmallInstallation inst;
    launchertest::writeFile(inst.path("store.dat"), "from the run before");
    BuildStoreList(LauncherFolders::forInstallation(inst.root()), -1, kToday);
    EXPECT_FALSE(QFileInfo::exists(inst.path("store.dat")));
}

// Without SetUp there is no LAGER table, and a leftover file is deleted here as well.
TEST(BuildStoreList, WithoutAStockTableTheFileIsGone) {
    launchertest::SmallInstallation inst;
    inst.createOldMain(launchertest::SmallInstallation::Generation::Newer, "294");
    launchertest::writeFile(inst.path("store.dat"), "from the run before");
    BuildStoreList(LauncherFolders::forInstallation(inst.root()), 1, kToday);
    EXPECT_FALSE(QFileInfo::exists(inst.path("store.dat")));
}
