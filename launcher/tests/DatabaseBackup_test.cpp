#include "DatabaseBackup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "LauncherTestSupport.h"

using launchertest::readFile;
using launchertest::writeFile;

TEST(KeptDatabaseName, DateAndTimeBeforeTheExtension) {
    testdb::Folder dir;
    const QDateTime stamp(QDate(2024, 12, 11), QTime(14, 3, 5));
    EXPECT_EQ(KeptDatabaseName(dir.path("ov.db"), stamp), dir.path("ov_2024-12-11_14-03-05.db"));
    EXPECT_EQ(KeptDatabaseName(dir.path("ov_sec.db"), stamp), dir.path("ov_sec_2024-12-11_14-03-05.db"));
    EXPECT_EQ(KeptDatabaseName(dir.path("plain"), stamp), dir.path("plain_2024-12-11_14-03-05"));
}

TEST(KeptDatabaseName, NeverATakenName) {
    testdb::Folder dir;
    const QDateTime stamp(QDate(2024, 1, 2), QTime(3, 4, 5));
    writeFile(dir.path("ov_2024-01-02_03-04-05.db"), "first");
    writeFile(dir.path("ov_2024-01-02_03-04-05_2.db"), "second");
    EXPECT_EQ(KeptDatabaseName(dir.path("ov.db"), stamp), dir.path("ov_2024-01-02_03-04-05_3.db"));
}

TEST(KeepDatabase, MovesTheFileAside) {
    testdb::Folder dir;
    writeFile(dir.path("ov.db"), "result");
    const QString kept = KeepDatabase(dir.path("ov.db"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(kept, dir.path("ov_2024-01-02_03-04-05.db"));
    EXPECT_EQ(readFile(kept), "result");
    EXPECT_FALSE(QFileInfo::exists(dir.path("ov.db")));
    EXPECT_THROW(KeepDatabase(dir.path("ov.db"), QDateTime::currentDateTime()), std::runtime_error);
}

TEST(SameFileContents, ComparesEveryByte) {
    testdb::Folder dir;
    QByteArray big(2 * 1024 * 1024 + 3, 'a');
    writeFile(dir.path("a"), big);
    writeFile(dir.path("b"), big);
    EXPECT_TRUE(SameFileContents(dir.path("a"), dir.path("b")));
    big[big.size() - 1] = 'b';  // differs only in the last byte of the second chunk
    writeFile(dir.path("b"), big);
    EXPECT_FALSE(SameFileContents(dir.path("a"), dir.path("b")));
    writeFile(dir.path("c"), big.left(100));
    EXPECT_FALSE(SameFileContents(dir.path("a"), dir.path("c")));
    EXPECT_FALSE(SameFileContents(dir.path("a"), dir.path("missing")));
}

TEST(DatabaseHoldsData, RowsInAnyOwnTable) {
    testdb::Folder dir;
    const QString path = testdb::createNew(dir.path("x.db"));
    EXPECT_FALSE(DatabaseHoldsData(path));  // no tables at all
    {
        auto c = testdb::connectNew(path);
        testdb::exec(*c, "create table A (N integer)");
        testdb::exec(*c, "create table \"lower case\" (N integer)");
        testdb::exec(*c, "create view V as select N from A");
    }
    EXPECT_FALSE(DatabaseHoldsData(path));
    {
        auto c = testdb::connectNew(path);
        testdb::exec(*c, "insert into \"lower case\" values (1)");
    }
    EXPECT_TRUE(DatabaseHoldsData(path));
}

TEST(DatabaseHoldsData, AFileThatIsNoDatabaseCountsAsData) {
    testdb::Folder dir;
    writeFile(dir.path("x.db"), QByteArray(8192, 'x'));
    EXPECT_TRUE(DatabaseHoldsData(dir.path("x.db")));
}
