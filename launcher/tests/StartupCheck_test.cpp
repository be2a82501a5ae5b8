// The start-up check on small installation folders with a real old main database.
#include "StartupCheck.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>

#include "DatabaseBackup.h"
#include "LauncherTestSupport.h"
#include "OtherUser.h"

using launchertest::SmallInstallation;
using Generation = SmallInstallation::Generation;

namespace {

// Collects what one run produced: the page run returns (Checking until then), each line given to
// the constructor's memo callback, and each text given to run's error callback, so tests can tell
// a memo report from an error report.
struct Outcome {
    StartPage page = StartPage::Checking;
    QStringList memo;
    QStringList errors;
};

// Builds a fresh check for each call, so no state carries between cases. It does not catch, so a
// test that expects run to throw constructs the check itself.
Outcome runCheck(const SmallInstallation& inst) {
    Outcome out;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()),
                       [&](const QString& l) { out.memo << l; });
    out.page = check.run([&](const QString& e) { out.errors << e; });
    return out;
}

// The exact memo line for one absent file; tests compare whole lists, so text and path must match
// verbatim.
QString missing(const QString& path) { return QString("Datei %1 ist nicht vorhanden.").arg(path); }

}  // namespace

// The cases fix the threshold: with either table generation, 294 and 295 lead to Ready, while 293
// and a missing entry lead to UpdateNeeded. The newer generation stores the version as text, the
// older as a number, and a readable version adds nothing to memo or errors.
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
        // Clearing INT_VALUE leaves the entry present but null, which must count as too old like a
        // missing entry, with no error.
        testdb::exec(*c, "update SYS_CFG set INT_VALUE = null");
    }
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::UpdateNeeded);
    EXPECT_TRUE(out.errors.isEmpty());
}

// Never "too old" for a database that cannot be read: the updater must not run on it.
TEST(StartupCheck, UnreadableVersionShowsTheErrorAndCannotStart) {
    // Each prepare leaves a different unreadable main database: a non-numeric version, a file that
    // is no database, and a database without the configuration table.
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
        EXPECT_EQ(out.page, StartPage::CannotStart);
        // ASSERT leaves the whole test, not only this case, so the remaining cases are not run
        // after a wrong count.
        ASSERT_EQ(out.errors.size(), 1);
        EXPECT_FALSE(out.errors[0].isEmpty());
        EXPECT_EQ(out.memo, QStringList{"Migration kann nicht gestartet werden"});
        // Refused before the copies: the databases of an earlier run are where they were.
        EXPECT_FALSE(QFileInfo::exists(inst.path("db/ov.db")));
    }
}

TEST(StartupCheck, EveryMissingFileIsReportedInListOrderAndTheVersionIsNotRead) {
    SmallInstallation inst;
    // A broken old database: reading its version would report an error.
    launchertest::writeFile(inst.path("db/ov.fdb"), "kaputt");
    // With all three scripts gone and ov.fdb garbage, every missing file is listed in order, and
    // the empty errors list shows the version is not read once a file is missing.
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
    // With the template for ov_img.db gone, both the template and the working copy it would
    // produce are listed, template first. The working copy is absent because a refused start
    // copies nothing.
    QFile::remove(inst.path("db/empty/ov_img.db"));
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::CannotStart);
    const QStringList want = {
        missing(inst.path("db/empty/ov_img.db")),
        missing(inst.path("db/ov_img.db")),
        "Migration kann nicht gestartet werden",
    };
    EXPECT_EQ(out.memo, want);
    // A start that is refused changes no file: the others are not copied either.
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ov.db")));
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ov_sec.db")));
}

// A link where a new database belongs would send the empty copy wherever it points,
// another database perhaps.
TEST(StartupCheck, ALinkWhereANewDatabaseBelongsIsRefusedAndNothingChanges) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    launchertest::writeFile(inst.path("db/ov.db"), "result of a run");
    launchertest::writeFile(inst.path("anderswo/kunden.db"), "another database");
    ASSERT_TRUE(QFile::link(inst.path("anderswo/kunden.db"), inst.path("db/ov_img.db")));
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::CannotStart);
    ASSERT_EQ(out.memo.size(), 2);
    EXPECT_TRUE(out.memo[0].startsWith("Die Datei " + inst.path("db/ov_img.db") +
                                       " ist eine symbolische Verknüpfung"))
        << out.memo[0].toStdString();
    EXPECT_EQ(out.memo[1], "Migration kann nicht gestartet werden");
    // The link's target, the earlier run's ov.db and the absent ov_sec.db show the refusal came
    // before any file was replaced, not only the linked one.
    EXPECT_EQ(launchertest::readFile(inst.path("anderswo/kunden.db")), "another database");
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov.db")), "result of a run");
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ov_sec.db")));
}

// The customer's data is nobody else's business, whatever the umask: the copies take the
// template's read and write bits without those of other users and without what the umask
// forbids, also over a file that was readable.
TEST(StartupCheck, NewDatabasesGetNoAccessForOtherUsers) {
    constexpr QFile::Permissions kOwnerAndGroup =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    // Each expected mode is the template's bits with the other-user bits cleared and the umask
    // applied. Worked: template 0646 under umask 022 gives 0644, and without the others' bits
    // 0640; under 077 it gives 0600.
    const struct {
        const char* name;
        mode_t umask;
        QFile::Permissions templateBits;
        int want;
    } cases[] = {
        {"template for owner and group, umask 002", 002, kOwnerAndGroup, 0660},
        {"template for owner and group, umask 022", 022, kOwnerAndGroup, 0640},
        {"template for owner and group, umask 077", 077, kOwnerAndGroup, 0600},
        {"template for everybody, umask 022", 022,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther,
         0640},
        {"template for everybody, umask 077", 077,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther,
         0600},
        {"template for the owner, umask 022", 022, QFile::ReadOwner | QFile::WriteOwner, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The umask is set before the installation is built and stays through run, so the copies
        // are made under it; it is restored before the modes are read.
        const mode_t before = ::umask(c.umask);
        SmallInstallation inst;
        inst.createOldMain(Generation::Newer, "294");
        launchertest::writeFile(inst.path("db/ov_sec.db"), "empty ov_sec.db");
        // A leftover ov_sec.db readable by others (0604) must not pass that bit on to the fresh
        // copy put in its place.
        QFile(inst.path("db/ov_sec.db"))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"})
            QFile(inst.path(QString("db/empty/") + name)).setPermissions(c.templateBits);
        EXPECT_EQ(runCheck(inst).page, StartPage::Ready);
        ::umask(before);
        for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Platform::filePermissions(inst.path(QString("db/") + name)), c.want);
        }
    }
}

// Somebody else's file where a new database belongs would receive the customer's data:
// it is refused, and nothing is copied.
TEST(StartupCheck, AnotherUsersFileWhereANewDatabaseBelongsIsRefused) {
    OtherUser other;
    if (!other.available()) GTEST_SKIP() << other.skipReason().toStdString();
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    launchertest::writeFile(inst.path("db/ov.db"), "planted");
    // The planted file is open to everyone, so only its owner, not its access bits, can make the
    // check refuse it.
    QFile::setPermissions(inst.path("db/ov.db"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::WriteGroup | QFile::ReadOther |
                                                     QFile::WriteOther);
    other.own(inst.path("db/ov.db"));
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::CannotStart);
    ASSERT_EQ(out.memo.size(), 2) << out.memo.join('\n').toStdString();
    EXPECT_EQ(out.memo[0], "Die Datei " + inst.path("db/ov.db") +
                               " gehört einem anderen Benutzer; an ihrer Stelle wird keine neue Datenbank "
                               "angelegt. Entfernen Sie die Datei.");
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov.db")), "planted");
    // lstat examines the entry itself: its owner is still the other user, so the file was neither
    // replaced nor re-created by the test's user.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(inst.path("db/ov.db")).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, other.uid());
    // ov_img.db never appears, so the refusal came before the other databases were copied.
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ov_img.db")));
}

// A database with a second name elsewhere is replaced by a new file, not written through:
// the other name keeps its bytes.
TEST(StartupCheck, ADatabaseWithASecondNameIsReplacedNotWrittenThrough) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    // A real database: one that differs from the template is opened before it is replaced.
    QDir().mkpath(inst.path("anderswo"));
    // A copy of the old main database is a real database that can be opened. The POSIX link call
    // then gives it the second name db/ov_img.db, both names sharing one inode.
    ASSERT_TRUE(QFile::copy(inst.path("db/ov.fdb"), inst.path("anderswo/kunden.db")));
    ASSERT_EQ(::link(QFile::encodeName(inst.path("anderswo/kunden.db")).constData(),
                     QFile::encodeName(inst.path("db/ov_img.db")).constData()),
              0);
    EXPECT_EQ(runCheck(inst).page, StartPage::Ready);
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov_img.db")), "empty ov_img.db");
    // db/ov_img.db holds the template bytes while kunden.db still holds the database of over 1000
    // bytes. So the name was removed and recreated, and the shared file was not rewritten.
    const QByteArray other = launchertest::readFile(inst.path("anderswo/kunden.db"));
    EXPECT_NE(other, "empty ov_img.db");
    EXPECT_GT(other.size(), 1000);
}

TEST(StartupCheck, FreshEmptyDatabasesReplaceThoseOfAnEarlierRun) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    launchertest::writeFile(inst.path("db/ov_sec.db"), "empty ov_sec.db");
    const Outcome out = runCheck(inst);
    EXPECT_EQ(out.page, StartPage::Ready);
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(launchertest::readFile(inst.path(QString("db/") + name)), QByteArray("empty ") + name);
    }
    EXPECT_TRUE(out.memo.isEmpty());
}

// One database to be replaced that cannot be opened (in use, or damaged): the check ends
// with the engine's text before any file is renamed or replaced.
TEST(StartupCheck, ADatabaseThatCannotBeOpenedEndsTheCheckAndChangesNoFile) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    launchertest::writeFile(inst.path("db/ov.db"), "result of a run");
    launchertest::writeFile(inst.path("db/ov_img.db"), "empty ov_img.db plus something longer");
    // ov.db differs from the template and ovData.log reports the data migration done, so it would
    // be kept. Being no database, it cannot be opened, and run must throw instead of reporting
    // through either callback.
    launchertest::writeFile(
        inst.path("ovData.log"),
        "11.12.2024 - 14:03:05 Die Migration der Orvanto Datenbank wurde erfolgreich durchgef\xFChrt\r\n");
    QStringList memo;
    // Built directly because runCheck does not catch the exception run is expected to throw.
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    try {
        check.run([](const QString& e) { ADD_FAILURE() << e.toStdString(); });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Die Datenbank " + inst.path("db/ov.db")))
            << e.what();
    }
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov.db")), "result of a run");
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov_img.db")), "empty ov_img.db plus something longer");
    // No dated copy such as ov_20… exists, so nothing was renamed before the failure.
    EXPECT_EQ(QDir(inst.path("db")).entryList({"ov_20*", "ov_img_20*"}).size(), 0);
}

TEST(CopyDBFile, ErrorWhileWritingGoesToTheMemo) {
    SmallInstallation inst;
    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    // A file-size limit of a few bytes makes every write past them fail, as a full disk does.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it makes
    // the write fail with an error instead, and the old handler is kept for restoring.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = previous;
    // Only the soft limit is lowered, so setrlimit can raise it back afterwards without
    // privileges.
    tiny.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is stored and both limits restored before any ASSERT can leave the test, which
    // would otherwise keep the four-byte limit for the rest of the run.
    const bool copied = check.CopyDBFile(inst.path("db/empty/ov.db"), inst.path("db/ov.db"));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(copied);
    // A write failure returns false and reaches the memo as two lines, the system's text and then
    // the fixed message, while failures to open throw.
    ASSERT_EQ(memo.size(), 2);
    EXPECT_FALSE(memo[0].isEmpty());
    EXPECT_EQ(memo[1], "Fehler beim Erzeugen der Datei " + inst.path("db/ov.db"));
    // No file matching ov.db.neu-* may remain in db/ after the failed write.
    EXPECT_TRUE(QDir(inst.path("db")).entryList({"ov.db.neu-*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "the half-written file stays behind";
}

// Only a file or a link is replaced by the new database: a device stays a device.
TEST(CopyDBFile, NoDatabaseWhereADeviceStands) {
    SmallInstallation inst;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [](const QString&) {});
    const QString device = inst.path("db/ov.db");
    QFile::remove(device);
    // Making a character device needs privileges, so the test is skipped where mknod fails.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, ::makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device can be made here (not root)";
    EXPECT_THROW(check.CopyDBFile(inst.path("db/empty/ov.db"), device), std::runtime_error);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &info), 0);
    // CopyDBFile threw instead of replacing the device, and lstat shows the entry is still a
    // character device.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(CopyDBFile, CopiesEveryByte) {
    SmallInstallation inst;
    // 3 MiB plus 17 bytes with a repeating pattern, so a lost, shifted or short final piece shows
    // up in the comparison.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    launchertest::writeFile(inst.path("src.bin"), big);
    // The destination starts at 5 MiB, larger than the source; equality afterwards shows its old
    // tail was not kept.
    launchertest::writeFile(inst.path("dst.bin"), QByteArray(5 * 1024 * 1024, 'x'));
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [](const QString&) {});
    EXPECT_TRUE(check.CopyDBFile(inst.path("src.bin"), inst.path("dst.bin")));
    EXPECT_EQ(launchertest::readFile(inst.path("dst.bin")), big);
}

TEST(CopyDBFile, SourceOrDestinationThatCannotBeOpenedIsThrown) {
    SmallInstallation inst;
    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    // A missing source and a destination in a nonexistent folder both throw, and neither adds to
    // memo.
    EXPECT_THROW(check.CopyDBFile(inst.path("db/empty/nothing.db"), inst.path("db/x.db")),
                 std::runtime_error);
    EXPECT_THROW(check.CopyDBFile(inst.path("db/empty/ov.db"), inst.path("no/such/folder/x.db")),
                 std::runtime_error);
    EXPECT_TRUE(memo.isEmpty());
}

TEST(StartupCheck, AnUnreadableTemplateEndsTheCheckBeforeAnyCopy) {
    SmallInstallation inst;
    inst.createOldMain(Generation::Newer, "294");
    // A folder where the template belongs: there, but it cannot be read (whoever runs the test).
    ASSERT_TRUE(QFile::remove(inst.path("db/empty/ov.db")));
    // A directory in place of the template is present but cannot be read as a file, even by root,
    // so the check must fail on reading it.
    ASSERT_TRUE(QDir().mkpath(inst.path("db/empty/ov.db")));
    launchertest::writeFile(inst.path("db/ov_img.db"), "result of a run");
    QStringList memo;
    StartupCheck check(LauncherFolders::forInstallation(inst.root()), [&](const QString& l) { memo << l; });
    try {
        check.run([](const QString& e) { ADD_FAILURE() << e.toStdString(); });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The exception names the template, memo stays empty and the earlier ov_img.db keeps its
        // bytes: the check ended before any copy.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Die Datei " + inst.path("db/empty/ov.db")))
            << e.what();
    }
    EXPECT_TRUE(memo.isEmpty());
    EXPECT_EQ(launchertest::readFile(inst.path("db/ov_img.db")), "result of a run");
}

// A completed migration's databases are kept beside themselves before the fresh copies
// come; those of a run that did not complete are replaced. Each copy program's log says
// whether its databases are complete: ovData.log for ov.db and ov_sec.db, ovImage.log for
// ov_img.db.
TEST(StartupCheck, OnlyDatabasesOfACompletedMigrationAreKeptUnderADatedName) {
    // A completion line keeps that program's databases; a failure line, or a line cut off during a
    // table, does not.
    const QByteArray dataDone =
        "11.12.2024 - 14:03:05 Die Migration der Orvanto Datenbank wurde erfolgreich durchgef\xFChrt\r\n";
    const QByteArray imagesDone =
        "11.12.2024 - 14:03:05 Die Migration der Orvanto Bilderdatenbank wurde erfolgreich "
        "durchgef\xFChrt\r\n";
    const QByteArray imagesFailed =
        "11.12.2024 - 14:03:05 Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten\r\n";
    const QByteArray cutOff = "11.12.2024 - 14:03:05 Tabelle Lager wird kopiert...\r\n";
    const struct {
        const char* name;
        QByteArray dataLog, imageLog;
        QStringList kept;
    } cases[] = {
        {"both completed", dataDone, imagesDone, {"ov", "ov_img", "ov_sec"}},
        {"images failed", dataDone, imagesFailed, {"ov", "ov_sec"}},
        {"data killed during a table", cutOff, imagesDone, {"ov_img"}},
        {"no logs", QByteArray(), QByteArray(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation inst;
        inst.createOldMain(Generation::Newer, "294");
        // Real empty new databases, and working copies that hold rows.
        for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
            const QString empty = inst.path(QString("db/empty/") + name);
            QFile::remove(empty);
            // Each template becomes a real new database with an empty table T, and its working
            // copy gets one row, so it differs from the template and can be opened.
            testdb::exec(*testdb::connectNew(testdb::createNew(empty)), "create table T (N integer)");
            QFile::copy(empty, inst.path(QString("db/") + name));
            testdb::exec(*testdb::connectNew(inst.path(QString("db/") + name)), "insert into T values (1)");
        }
        // An empty text means that log is not written at all; otherwise a header line precedes the
        // result line.
        if (!c.dataLog.isEmpty()) launchertest::writeFile(inst.path("ovData.log"), "Kopf\r\n" + c.dataLog);
        if (!c.imageLog.isEmpty()) launchertest::writeFile(inst.path("ovImage.log"), "Kopf\r\n" + c.imageLog);

        QStringList memo;
        StartupCheck check(LauncherFolders::forInstallation(inst.root()),
                           [&](const QString& l) { memo << l; });
        // A fixed now makes the dated names predictable: 2024-12-11 14:03:05 becomes the suffix
        // _2024-12-11_14-03-05.
        check.now = [] { return QDateTime(QDate(2024, 12, 11), QTime(14, 3, 5)); };
        EXPECT_EQ(check.run([](const QString& e) { ADD_FAILURE() << e.toStdString(); }), StartPage::Ready);

        QStringList want;
        QStringList keptFiles;
        // Worked: when the images fail, ov and ov_sec are kept, giving two memo lines and the
        // files ov_2024-12-11_14-03-05.db and ov_sec_2024-12-11_14-03-05.db, while ov_img.db is
        // only replaced.
        for (const QString& base : c.kept) {
            want << QString(
                        "Die Datenbank %1.db enthält bereits Daten und wurde als %1_2024-12-11_14-03-05.db "
                        "gesichert.")
                        .arg(base);
            keptFiles << base + "_2024-12-11_14-03-05.db";
        }
        EXPECT_EQ(memo, want);
        // keptDatabases returns the same lines that went to memo.
        EXPECT_EQ(check.keptDatabases(), want);
        // Sorted by name, the dated files must match c.kept, which is listed in that order.
        EXPECT_EQ(QDir(inst.path("db")).entryList({"*_2024-*"}, QDir::Files, QDir::Name), keptFiles);
        // (Looking at a database moves its attachment counter, so compare rows, not bytes.)
        for (const QString& kept : keptFiles) {
            SCOPED_TRACE(kept.toStdString());
            EXPECT_EQ(testdb::scalar(*testdb::connectNew(inst.path("db/" + kept)), "select count(*) from T")
                          .toInt(),
                      1);
        }
        for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
            SCOPED_TRACE(name);
            // Kept or not, every working database afterwards holds exactly the template's
            // contents.
            EXPECT_TRUE(
                SameFileContents(inst.path(QString("db/empty/") + name), inst.path(QString("db/") + name)));
        }
    }
}

TEST(StartupCheck, AFolderThatDatabasesConfCannotNameCannotStart) {
    // The db/ folder must be writable into databases.conf: #, { and } are accepted, while a double
    // quote, a $( macro or a line break make the check refuse.
    const struct {
        const char* name;
        const char* folder;
        bool ok;
    } cases[] = {
        {"comment and braces", "Kunde #12 {Filiale}", true},
        {"double quote", "Kunde \"12\"", false},
        {"macro", "Kunde $(root)", false},
        {"line break", "Kunde\n12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallInstallation outer;
        outer.createOldMain(Generation::Newer, "294");
        const QString root = outer.path(c.folder);
        ASSERT_TRUE(QDir().mkpath(root));
        // The installation's entries move into a subfolder with the awkward name, which then
        // serves as the root.
        for (const char* entry : {"db", "scripts", "firebird3", "mapping.dat", "ovDataCopy", "ovImgCopy"})
            ASSERT_TRUE(QFile::rename(outer.path(entry), root + "/" + entry)) << entry;
        QStringList memo;
        QStringList errors;
        StartupCheck check(LauncherFolders::forInstallation(root), [&](const QString& l) { memo << l; });
        const StartPage page = check.run([&](const QString& e) { errors << e; });
        // An accepted name must reach Ready; the memo is printed if it does not.
        if (c.ok) {
            EXPECT_EQ(page, StartPage::Ready) << memo.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(page, StartPage::CannotStart);
        ASSERT_EQ(memo.size(), 2);
        // The refusal is a memo line naming root/db/, not an error, and it comes before any copy.
        EXPECT_TRUE(memo[0].startsWith("Der Ordner " + root +
                                       "/db/ kann in der Datei databases.conf nicht "
                                       "angegeben werden"))
            << memo[0].toStdString();
        EXPECT_EQ(memo[1], "Migration kann nicht gestartet werden");
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(root + "/db/ov.db"));  // nothing was copied
    }
}
