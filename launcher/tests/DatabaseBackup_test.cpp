/*
 * Tests the helpers that set a database aside and judge a run: the timestamped name a kept
 * database gets, the move that keeps it with tighter permissions, a byte-by-byte file comparison,
 * the open check that reports the engine's text and refuses a database another process holds, and
 * the test of whether a log ends with a program's success line. HeldOpen holds a database through
 * a helper process so the open check can be tried against a real second program.
 */
#include "DatabaseBackup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "LauncherTestSupport.h"

using launchertest::readFile;
using launchertest::writeFile;

// The stamp 2024-12-11 14:03:05 becomes "_2024-12-11_14-03-05", inserted before the extension, so
// "ov_sec.db" keeps ".db" last; a name without an extension gets the stamp at its end.
TEST(KeptDatabaseName, DateAndTimeBeforeTheExtension) {
    testdb::Folder dir;
    const QDateTime stamp(QDate(2024, 12, 11), QTime(14, 3, 5));
    EXPECT_EQ(KeptDatabaseName(dir.path("ov.db"), stamp), dir.path("ov_2024-12-11_14-03-05.db"));
    EXPECT_EQ(KeptDatabaseName(dir.path("ov_sec.db"), stamp), dir.path("ov_sec_2024-12-11_14-03-05.db"));
    EXPECT_EQ(KeptDatabaseName(dir.path("plain"), stamp), dir.path("plain_2024-12-11_14-03-05"));
}

// With the plain stamped name and its "_2" form both taken, the result is "_3", so numbering
// continues past every existing file.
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
    // Earlier versions left their databases readable by everybody; the copy kept is not.
    QFile(dir.path("ov.db"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString kept = KeepDatabase(dir.path("ov.db"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(kept, dir.path("ov_2024-01-02_03-04-05.db"));
    EXPECT_EQ(readFile(kept), "result");
    // The source was readable by others, and the kept copy is 0640: owner read and write, group
    // read, others nothing.
    EXPECT_EQ(Platform::filePermissions(kept), 0640);
    EXPECT_FALSE(QFileInfo::exists(dir.path("ov.db")));
    // The first call moved ov.db away, so a second call finds no file and throws instead of
    // returning a name.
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
    // A 100-byte prefix of the same content still differs by length, and a missing file gives
    // false rather than an error.
    writeFile(dir.path("c"), big.left(100));
    EXPECT_FALSE(SameFileContents(dir.path("a"), dir.path("c")));
    EXPECT_FALSE(SameFileContents(dir.path("a"), dir.path("missing")));
}

// Holds the database at path open in another process, as a program that still writes it.
class HeldOpen {
public:
    // The helper is looked for next to the test binary; each wait allows 60 seconds for more
    // output until a whole line has arrived, and only the exact line "ready\n" counts as holding,
    // so a helper that never answers leaves open() false.
    explicit HeldOpen(const QString& path) {
        m_helper.start(QDir(QCoreApplication::applicationDirPath()).filePath("ovcommon_test_helper"),
                       {"hold-db", path});
        while (m_helper.waitForReadyRead(60000) && !m_helper.canReadLine()) {
        }
        m_ready = m_helper.readLine() == "ready\n";
    }
    // Closes the helper's input, gives it 10 seconds to end, kills it otherwise, and waits again
    // so no process outlives the test.
    ~HeldOpen() {
        m_helper.closeWriteChannel();
        if (!m_helper.waitForFinished(10000)) m_helper.kill();
        m_helper.waitForFinished();
    }
    bool open() const { return m_ready; }

private:
    QProcess m_helper;
    bool m_ready = false;
};

TEST(CheckDatabaseCanBeOpened, ADatabaseOpensAnythingElseIsThrownWithTheEnginesText) {
    testdb::Folder dir;
    const QString path = testdb::createNew(dir.path("x.db"));
    EXPECT_NO_THROW(CheckDatabaseCanBeOpened(path));
    // 8192 bytes of 'x' are not a database, so this file fails to open just as the missing one
    // does.
    writeFile(dir.path("text.db"), QByteArray(8192, 'x'));
    for (const QString& bad : {dir.path("text.db"), dir.path("missing.db")}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            CheckDatabaseCanBeOpened(bad);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith("Die Datenbank " + bad + " kann nicht geöffnet werden")) << e.what();
            EXPECT_GT(text.indexOf('\n'), 0) << "the engine's own text follows";
        }
    }
}

TEST(CheckDatabaseCanBeOpened, ADatabaseInUseByAnotherProgramIsThrown) {
    ensureTestApplication();
    testdb::Folder dir;
    const QString path = testdb::createNew(dir.path("x.db"));
    {
        HeldOpen holder(path);
        ASSERT_TRUE(holder.open());
        EXPECT_THROW(CheckDatabaseCanBeOpened(path), std::runtime_error);
    }
    // Once the holder's helper has ended, the same file opens again, which ties the earlier throw
    // to the other process.
    EXPECT_NO_THROW(CheckDatabaseCanBeOpened(path));
}

TEST(MigrationCompleted, OnlyTheSuccessLineOfThatProgramAtTheEnd) {
    const QByteArray success =
        "11.12.2024 - 14:03:05 Die Migration der Orvanto Datenbank wurde erfolgreich "
        "durchgef\xFChrt\r\n";
    const QByteArray error =
        "11.12.2024 - 14:03:05 Bei der Migration der Orvanto Datenbank ist ein Fehler "
        "aufgetreten\r\n";
    const struct {
        const char* name;
        QByteArray log;
        const char* title;
        bool want;
    } cases[] = {
        {"success line last", "Kopf\r\n" + success, "Orvanto Datenbank", true},
        {"empty lines after it", success + "\r\n\r\n", "Orvanto Datenbank", true},
        {"a long log", QByteArray("x").repeated(200000) + "\r\n" + success, "Orvanto Datenbank", true},
        {"error line last", success + error, "Orvanto Datenbank", false},
        {"cut off after a table", success + "11.12.2024 - 14:03:06 Tabelle A wird kopiert...\r\n",
         "Orvanto Datenbank", false},
        {"the other program's title", success, "Orvanto Bilderdatenbank", false},
        {"empty log", "", "Orvanto Datenbank", false},
    };
    testdb::Folder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("ovData.log"), c.log);
        EXPECT_EQ(MigrationCompleted(dir.path("ovData.log"), c.title), c.want);
    }
    // A missing log counts as not completed rather than throwing.
    EXPECT_FALSE(MigrationCompleted(dir.path("missing.log"), "Orvanto Datenbank"));
}
