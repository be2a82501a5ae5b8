// Checks on the worker's own thread and attachment: outcomes in the order given, a table
// that cannot be read back reported instead of lost, a difference still found.
#include "db/TableCheckWorker.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestDb.h"
#include "db/Table.h"
#include "db/Transaction.h"

namespace {

// Each test gets a fresh database with three tables A, B and C of the same two columns.
class TableCheckWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = testdb::connectNew(testdb::createNew(dir.path("new.fdb")));
        for (const char* name : {"A", "B", "C"})
            testdb::exec(*database,
                         QStringLiteral("create table %1 (id integer, name varchar(20))").arg(name));
    }

    // Inserts ids 1..rows into table, handing each row to a check, and commits.
    std::unique_ptr<db::TableCheck> copy(const QString& table, int rows) {
        db::Transaction write(*database, db::Isolation::ReadCommitted);
        db::Table t(*database, &write);
        t.setTableName(table);
        t.open();
        // The check covers columns 0 and 1, id and name, and addWritten records each row right
        // after its post.
        auto check = std::make_unique<db::TableCheck>(t, std::vector<int>{0, 1});
        for (int id = 1; id <= rows; ++id) {
            t.append();
            t.setValue(0, id);
            t.setValue(1, QStringLiteral("Zeile %1 ä").arg(id));
            t.post();
            check->addWritten(t);
        }
        write.commit();
        t.close();
        return check;
    }

    // Declared before database, so the folder outlives the connection.
    testdb::Folder dir;
    std::unique_ptr<db::Connection> database;
};

TEST_F(TableCheckWorkerTest, OutcomesInTheOrderGivenAndDifferencesFound) {
    db::TableCheckWorker worker(*database);
    worker.submit("alt_a", copy("A", 3000));
    worker.submit("alt_b", copy("B", 10));
    auto c = copy("C", 5);
    // Removing row 2 of C makes the check find 4 rows where 5 were written, so alt_c is the one
    // unequal outcome.
    testdb::exec(*database, "delete from c where id = 2");  // after the copy, before the check
    worker.submit("alt_c", std::move(c));
    // pending is asked by table name: C is still waiting, here asked in lower case, and D was
    // never submitted.
    EXPECT_TRUE(worker.pending("c"));
    EXPECT_FALSE(worker.pending("D"));

    // drain returns one outcome per submitted check in submission order, the 3000-row check of A
    // first.
    const std::vector<db::TableCheckWorker::Outcome> outcomes = worker.drain();
    ASSERT_EQ(outcomes.size(), 3u);
    const struct {
        const char* name;
        qint64 written, found;
        bool equal;
    } expected[] = {{"alt_a", 3000, 3000, true}, {"alt_b", 10, 10, true}, {"alt_c", 5, 4, false}};
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(outcomes[i].name, expected[i].name);
        ASSERT_TRUE(outcomes[i].result.has_value()) << outcomes[i].error.toStdString();
        EXPECT_EQ(outcomes[i].result->written, expected[i].written);
        EXPECT_EQ(outcomes[i].result->found, expected[i].found);
        EXPECT_EQ(outcomes[i].result->equal(), expected[i].equal);
    }
    // After a drain nothing of C is pending, and a second drain has nothing to return.
    EXPECT_FALSE(worker.pending("C"));
    EXPECT_TRUE(worker.drain().empty());
}

TEST_F(TableCheckWorkerTest, ATableThatCannotBeReadIsAnOutcomeWithTheEnginesWords) {
    db::TableCheckWorker worker(*database);
    auto check = copy("A", 2);
    // A is dropped after its rows were written, so the check for alt_a cannot read it back.
    testdb::exec(*database, "drop table a");
    worker.submit("alt_a", std::move(check));
    worker.submit("alt_b", copy("B", 1));
    const auto outcomes = worker.drain();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].result.has_value());
    EXPECT_TRUE(outcomes[0].error.contains("Table unknown")) << outcomes[0].error.toStdString();
    // The failed check does not stop the next one: B still gives an equal result.
    ASSERT_TRUE(outcomes[1].result.has_value()) << outcomes[1].error.toStdString();
    EXPECT_TRUE(outcomes[1].result->equal());
}

}  // namespace
