// The start-up check on small installation folders with a real old main database.
#include "StartupCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "DatabaseBackup.h"
#include "LauncherTestSupport.h"

using launchertest::SmallInstallation;
using Generation = SmallInstallation::Generation;

namespace {

struct Outcome {
    StartPage page = StartPage::Checking;
    QStringList memo;
    QStringList errors;
};

Outcome runCheck(const SmallInstallation& inst) {
    Outcome out;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()),
                       [&](const QString& l) { out.memo << l; });
    out.page = check.run([&](const QString& e) { out.errors << e; });
    return out;
}

QString missing(const QString& path) { return QString("Datei %1 ist nicht vorhanden.").arg(path); }

}  // namespace

TEST(StartupCheck, StatesByStructureVersion) {
    const struct {
        const char* name;
        Generation generation;
        QVariant version;
        StartPage want;
    } cases[] = {
        {"newer table, 294", Generation::Newer, "294", StartPage::Ready},
        {"newer table, 295", Generation::Newer, "295", StartPage::Ready},
        {"newer table, 293", Generation::Newer, "293", StartPage::UpdateNeeded},
        {"newer table, entry missing", Generation::Newer, QVariant(), StartPage::UpdateNeeded},
        {"older table, 294", Generation::Older, 294, StartPage::Ready},
        {"older table, 293", Generation::Older, 293, StartPage::UpdateNeeded},
        {"older table, entry missing", Generation::Older, QVariant(), StartPage::UpdateNeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation inst;
        inst.createOldMain(c.generation, c.version);
        const Outcome out = runCheck(inst);
        EXPECT_EQ(out.page, c.want);
        EXPECT_TRUE(out.memo.isEmpty()) << out.memo.join('\n').toStdString();
        EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join('\n').toStdString();
    }
}

TEST(StartupCheck, NullEntryIsTooOldWithoutAMessage) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Older, 294);
    {
        auto c = testdb::connectOld(inst.path("db/ov.fdb"));
        testdb::exec(*c, "update SYS_CFG set INT_VALUE = null");
    }
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::UpdateNeeded);
    EXPECT_TRUE(out.errors.isEmpty());
}

TEST(StartupCheck, UnreadableVersionShowsTheErrorAndOffersTheUpdate) {
    const struct {
        const char* name;
        std::function<void(const SmallInstallation&)> prepare;
    } cases[] = {
        {"entry is no number",
         [](const SmallInstallation& i) { i.createOldMain(Generation::Newer, "zwei"); }},
        {"no database file",
         [](const SmallInstallation& i) { launchertest::writeFile(i.path("db/ov.fdb"), "kaputt"); }},
        {"no configuration table",
         [](const SmallInstallation& i) { testdb::createOld(i.path("db/ov.fdb")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation inst;
        c.prepare(inst);
        const Outcome out = runCheck(inst);
        EXPECT_EQ(out.page, StartPage::UpdateNeeded);
        ASSERT_EQ(out.errors.size(), 1);
        EXPECT_FALSE(out.errors[0].isEmpty());
    }
}

TEST(StartupCheck, EveryMissingFileIsReportedInListOrderAndTheVersionIsNotRead) {
    SmallInstallation inst;
    // A broken old database: reading its version would report an error.
    launchertest::writeFile(inst.path("db/ov.fdb"), "kaputt");
    for (const char* name : {"scripts/ov_update.sql", "scripts/ov_index.sql", "scripts/ov_fieldnames.txt"})
        QFile::remove(inst.path(name));
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::CannotStart);
    const QStringList want = {
        missing(inst.path("scripts/ov_update.sql")),
        missing(inst.path("scripts/ov_index.sql")),
        missing(inst.path("scripts/ov_fieldnames.txt")),
        "Migration kann nicht gestartet werden",
    };
    EXPECT_EQ(out.memo, want);
    EXPECT_TRUE(out.errors.isEmpty());
}

TEST(StartupCheck, AMissingEmptyDatabaseIsReportedAtBothPlaces) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    QFile::remove(inst.path("db/empty/ov_img.db"));
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::CannotStart);
    const QStringList want = {
        missing(inst.path("db/empty/ov_img.db")),
        missing(inst.path("db/ov_img.db")),
        "Migration kann nicht gestartet werden",
    };
    EXPECT_EQ(out.memo, want);
    // the others were copied all the same
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov.db")), "empty ov.db");
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov_sec.db")), "empty ov_sec.db");
}

TEST(StartupCheck, FreshEmptyDatabasesReplaceThoseOfAnEarlierRun) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    launchertest::writeFile(inst.path("db/ov_img.db"), "empty ov_img.db plus something longer");
    launchertest::writeFile(inst.path("db/ov_sec.db"), "empty ov_sec.db");
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::Ready);
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(launchertest::readFile(inst.path(QString("db/") + name)), QByteArray("empty ") + name);
    }
    // Unreadable as a database: kept rather than lost. The identical one is simply replaced.
    EXPECT_EQ(QDir(inst.path("db")).entryList({"ov_img_*"}).size(), 1);
    EXPECT_EQ(QDir(inst.path("db")).entryList({"ov_sec_*"}).size(), 0);
    ASSERT_EQ(out.memo.size(), 1);
    EXPECT_TRUE(out.memo[0].startsWith("Die Datenbank ov_img.db enthält bereits Daten"));
}

TEST(CopyDBFile, ErrorWhileWritingGoesToTheMemo) {
    SmallInstallation inst;
    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    // The full device accepts the open and fails every write.
    EXPECT_FALSE(check.CopyDBFile(inst.path("db/empty/ov.db"), "/dev/full"));
    ASSERT_EQ(memo.size(), 2);
    EXPECT_FALSE(memo[0].isEmpty());
    EXPECT_EQ(memo[1], "Fehler beim Erzeugen der Datei /dev/full");
}

TEST(CopyDBFile, CopiesEveryByte) {
    SmallInstallation inst;
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    launchertest::writeFile(inst.path("src.bin"), big);
    launchertest::writeFile(inst.path("dst.bin"), QByteArray(5 * 1024 * 1024, 'x'));
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [](const QString&) {});
    EXPECT_TRUE(check.CopyDBFile(inst.path("src.bin"), inst.path("dst.bin")));
    EXPECT_EQ(launchertest::readFile(inst.path("dst.bin")), big);
}

TEST(CopyDBFile, SourceOrDestinationThatCannotBeOpenedIsThrown) {
    SmallInstallation inst;
    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    EXPECT_THROW(check.CopyDBFile(inst.path("db/empty/nothing.db"), inst.path("db/x.db")),
                 std::runtime_error);
    EXPECT_THROW(check.CopyDBFile(inst.path("db/empty/ov.db"), inst.path("no/such/folder/x.db")),
                 std::runtime_error);
    EXPECT_TRUE(memo.isEmpty());
}

TEST(StartupCheck, AnUnopenableDestinationEndsTheCheckWithTheLinesSoFar) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    QFile::remove(inst.path("db/empty/ov.db"));
    // A link into a folder that does not exist: the destination cannot be created.
    ASSERT_TRUE(QFile::link("/nonexistent-folder/ov_img.db", inst.path("db/ov_img.db")));
    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    check.now = [] { return QDateTime(QDate(2024, 12, 11), QTime(14, 3, 5)); };
    EXPECT_THROW(check.run([](const QString&) {}), std::runtime_error);
    EXPECT_EQ(memo.first(), missing(inst.path("db/empty/ov.db")));
    EXPECT_FALSE(memo.contains("Migration kann nicht gestartet werden"));
}

// A completed migration's databases are kept beside themselves before the fresh copies come.
TEST(StartupCheck, DatabasesHoldingDataAreKeptUnderADatedName) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    // Real empty new databases, and working copies of which two hold rows.
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
        const QString empty = inst.path(QString("db/empty/") + name);
        QFile::remove(empty);
        auto c = testdb::connectNew(testdb::createNew(empty));
        testdb::exec(*c, "create table T (N integer)");
    }
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"})
        QFile::copy(inst.path(QString("db/empty/") + name), inst.path(QString("db/") + name));
    for (const char* name : {"ov.db", "ov_sec.db"}) {
        auto c = testdb::connectNew(inst.path(QString("db/") + name));
        testdb::exec(*c, "insert into T values (1)");
    }

    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    check.now = [] { return QDateTime(QDate(2024, 12, 11), QTime(14, 3, 5)); };
    EXPECT_EQ(check.run([](const QString& e) { ADD_FAILURE() << e.toStdString(); }), StartPage::Ready);

    const QStringList want = {
        "Die Datenbank ov.db enthält bereits Daten und wurde als ov_2024-12-11_14-03-05.db gesichert.",
        "Die Datenbank ov_sec.db enthält bereits Daten und wurde als ov_sec_2024-12-11_14-03-05.db "
        "gesichert.",
    };
    EXPECT_EQ(memo, want);
    EXPECT_EQ(check.keptDatabases(), want);
    // (Looking at a database moves its attachment counter, so compare rows, not bytes.)
    for (const char* kept : {"db/ov_2024-12-11_14-03-05.db", "db/ov_sec_2024-12-11_14-03-05.db"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(testdb::scalar(*testdb::connectNew(inst.path(kept)), "select count(*) from T").toInt(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ov_img_2024-12-11_14-03-05.db")));
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            SameFileContents(inst.path(QString("db/empty/") + name), inst.path(QString("db/") + name)));
    }
}
