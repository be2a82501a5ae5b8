/*
 * Checks the installation's folder layout and the databases.conf the launcher writes from it.
 * LauncherFolders::forInstallation turns a given folder into inst, db and scripts, each ending in
 * a slash, and the file paths of RequiredFiles, databasesConf and oldMainDatabase are built from
 * these. WriteDatabasesConf fills its template with the db folder using CRLF line ends, and
 * DatabaseConfLines gives the same lines without line ends. InstallationFolderProblem and
 * DatabasesConfProblem name paths that are refused before any file is written.
 */
#include "LauncherFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Whether or not the given folder ends in a slash, inst ends in exactly one. db and scripts are
// appended straight to inst, which only works because of that slash.
TEST(LauncherFolders, FoldersEndWithASlash) {
    const struct {
        const char* given;
        const char* inst;
    } cases[] = {
        {"/opt/ov", "/opt/ov/"},
        {"/opt/ov/", "/opt/ov/"},
        {"/opt/Orvanto Migration", "/opt/Orvanto Migration/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const LauncherFolders f = LauncherFolders::forInstallation(c.given);
        EXPECT_EQ(f.inst, c.inst);
        EXPECT_EQ(f.db, f.inst + "db/");
        EXPECT_EQ(f.scripts, f.inst + "scripts/");
        EXPECT_EQ(f.oldMainDatabase(), f.inst + "db/ov.fdb");
        EXPECT_EQ(f.databasesConf(), f.inst + "firebird3/databases.conf");
    }
}

// A macro without its closing "$" does not match and stays as it is. Every match is replaced, in
// any letter case.
TEST(ReplaceMacro, IgnoresLetterCaseAndReplacesEveryOccurrence) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"$DBFOLDER$ov.fdb", "/x/db/ov.fdb"},
        {"$dbfolder$ov.fdb", "/x/db/ov.fdb"},
        {"$DbFolder$a;$DBFOLDER$b", "/x/db/a;/x/db/b"},
        {"ov.fdb", "ov.fdb"},
        {"$DBFOLDER", "$DBFOLDER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceMacro(c.text, "$DBFOLDER$", "/x/db/"), c.want);
    }
}

// Order is compared as well as content: five paths in db, three in the installation's root, eleven
// in scripts.
TEST(RequiredFiles, NineteenFilesInTheirOrder) {
    const LauncherFolders f = LauncherFolders::forInstallation("/m");
    const QStringList want = {
        "/m/db/ov.fdb",
        "/m/db/ov.db",
        "/m/db/ov_img.fdb",
        "/m/db/ov_img.db",
        "/m/db/ov_sec.db",
        "/m/mapping.dat",
        "/m/ovDataCopy",
        "/m/ovImgCopy",
        "/m/scripts/ov_create_obj.sql",
        "/m/scripts/ov_drop_obj.sql",
        "/m/scripts/ov_update.sql",
        "/m/scripts/ov_foreign_keys.sql",
        "/m/scripts/ov_img_keys.sql",
        "/m/scripts/ov_index.sql",
        "/m/scripts/ov_primary_keys.sql",
        "/m/scripts/ov_trigger.sql",
        "/m/scripts/ov_exceptions.txt",
        "/m/scripts/ov_generators.txt",
        "/m/scripts/ov_fieldnames.txt",
    };
    EXPECT_EQ(RequiredFiles(f), want);
}

TEST(DatabasesConf, TheTemplateWithTheDatabaseFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("firebird3"));
    const LauncherFolders f = LauncherFolders::forInstallation(dir.path());
    QFile old(f.databasesConf());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));  // a longer file from elsewhere is replaced whole
    old.close();

    // The old 5000 bytes are longer than the new text, so any of them left past its end would make
    // the comparison below fail.
    WriteDatabasesConf(f);
    QFile file(f.databasesConf());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray db = f.db.toUtf8();
    // Every database except ov_sec gets this block, which names ov_sec as its security database.
    const QByteArray block = "{\r\n  SecurityDatabase=ov_sec\r\n}\r\n";
    const QByteArray want = "ov_sec=" + db +
                            "ov_sec.db\r\n\r\n"
                            "ov=" +
                            db + "ov.db\r\n" + block +
                            "\r\n"
                            "ov_img=" +
                            db + "ov_img.db\r\n" + block +
                            "\r\n"
                            "ov_dat=" +
                            db + "ov_dat.db\r\n" + block +
                            "\r\n"
                            "ov_ebay=" +
                            db + "ov_ebay.db\r\n" + block;
    EXPECT_EQ(bytes, want);
    // The count of 21 is 2 for the ov_sec line and its blank, then 4 for each of the four other
    // aliases (alias line plus three block lines), plus the 3 blank lines between them.
    EXPECT_EQ(bytes.count("\r\n"), 21);
    EXPECT_EQ(DatabaseConfLines(f).size(), 21);
    // Index 0 is the ov_sec line and index 1 the blank after it, so index 2 is the ov alias.
    EXPECT_EQ(DatabaseConfLines(f)[2], "ov=" + f.inst + "db/ov.db");
}

// The engine matches these paths with the names on disk: they must keep the file system's bytes.
TEST(DatabasesConf, PathsInTheFileSystemEncoding) {
    QTemporaryDir dir;
    const QString inst = dir.filePath("Datenbänke");
    ASSERT_TRUE(QDir(inst).mkpath("firebird3"));
    const LauncherFolders f = LauncherFolders::forInstallation(inst);
    WriteDatabasesConf(f);
    QFile file(f.databasesConf());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The "ä" must appear as its two UTF-8 bytes, and the file must not start with a UTF-8
    // byte-order mark.
    EXPECT_TRUE(bytes.contains("Datenb\xc3\xa4nke/db/ov.db\r\n"));
    EXPECT_FALSE(bytes.startsWith("\xef\xbb\xbf"));
}

// A link planted in its place would have the launcher write into the file it points to;
// left standing, it would give the engine somebody else's aliases. It is replaced.
TEST(DatabasesConf, ALinkInItsPlaceIsReplacedAndItsTargetStaysAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("firebird3"));
    const QString target = dir.filePath("fremd.conf");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ov = /anderswo/ov.db\n");
    }
    const LauncherFolders f = LauncherFolders::forInstallation(dir.path());
    // QFile::link creates databases.conf as a symbolic link pointing at target.
    ASSERT_TRUE(QFile::link(target, f.databasesConf()));
    WriteDatabasesConf(f);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The target keeps its bytes, and databases.conf is now a regular file rather than a link.
    EXPECT_EQ(file.readAll(), "ov = /anderswo/ov.db\n");
    EXPECT_TRUE(QFileInfo(f.databasesConf()).isFile());
    EXPECT_FALSE(QFileInfo(f.databasesConf()).isSymLink());
}

// Paths the launcher refuses before it touches a file: Qt has no name for one that is not
// UTF-8, and the engine reads a colon or a backslash as part of a server's address.
TEST(InstallationFolderProblem, RefusedPaths) {
    // A null want means the path is accepted and the line is empty. Otherwise the line starts with
    // "Im Ordner " and contains want. Blanks, "#" and braces pass here because the conf writer
    // quotes them.
    const struct {
        const char* name;
        QByteArray folder;
        const char* want;  // part of the line; null: accepted
    } cases[] = {
        {"plain", "/opt/orvanto", nullptr},
        {"umlaut, blank, comment and brace", "/home/kunde/Datenb\xc3\xa4nke #1 {alt}", nullptr},
        {"colon", "/srv/kunde:12/orvanto", "das Zeichen \":\""},
        {"backslash", "/srv/kunde\\12/orvanto", "das Zeichen \"\\\""},
        {"Latin-1 umlaut", "/home/kunde/Datenb\xe4nke", "kein gültiger UTF-8-Text"},
        {"cut UTF-8 sequence", "/home/kunde/Datenb\xc3", "kein gültiger UTF-8-Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = InstallationFolderProblem(c.folder);
        if (!c.want) {
            EXPECT_TRUE(line.isEmpty()) << line.toStdString();
            continue;
        }
        EXPECT_TRUE(line.startsWith("Im Ordner ")) << line.toStdString();
        EXPECT_TRUE(line.contains(c.want)) << line.toStdString();
    }
}

// When the firebird3 folder is missing, the error message must name databases.conf, and the folder
// must not be created as a side effect.
TEST(DatabasesConf, AMissingFirebirdFolderIsAnErrorNamingTheFile) {
    QTemporaryDir dir;
    const LauncherFolders f = LauncherFolders::forInstallation(dir.path());
    try {
        WriteDatabasesConf(f);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("databases.conf"), -1) << e.what();
    }
    EXPECT_FALSE(QDir(dir.filePath("firebird3")).exists());
}

// Infos has nine lines with empty separator lines at 1, 3, 5 and 7. dbUpdateInfos has six lines
// and shares Infos' first line.
TEST(InfoTexts, LinesAsShown) {
    const QStringList infos = Infos();
    ASSERT_EQ(infos.size(), 9);
    for (int empty : {1, 3, 5, 7}) EXPECT_TRUE(infos[empty].isEmpty()) << empty;
    EXPECT_TRUE(infos[6].endsWith("in Anspruch nehmen. "));
    EXPECT_EQ(infos[8], "Klicken Sie auf Start um die Migration jetzt durchzuführen. ");
    const QStringList update = dbUpdateInfos();
    ASSERT_EQ(update.size(), 6);
    EXPECT_TRUE(update[1].isEmpty());
    EXPECT_TRUE(update[4].isEmpty());
    EXPECT_EQ(update[3], "Aktualisierung der Datebank-Struktur durchgeführt werden.");
    EXPECT_EQ(update[0], infos[0]);
}

// "#" would end the value and braces open or close a block: such paths are quoted, all
// others keep the template's lines exactly; what the syntax cannot say at all is refused.
TEST(DatabasesConf, PathsThatTheSyntaxWouldCutAreQuoted) {
    // Per the cases, "#", braces and a tab get the value quoted. Blanks, "=", ";" and a lone "$"
    // keep the template's lines as they are. A double quote, "$(" and a carriage return are
    // refused.
    const struct {
        const char* folder;
        bool quoted;
        bool writable;
    } cases[] = {
        {"Kunde 12", false, true},       {"Kunde = 12; Filiale", false, true},
        {"Kunde #12", true, true},       {"Kunde {Filiale}", true, true},
        {"Kunde}", true, true},          {"Kunde \"12\"", false, false},
        {"Kunde $(root)", false, false}, {"Kunde $12", false, true},
        {"Kunde\t12", true, true},       {"Kunde\r12", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        QTemporaryDir dir;
        const QString inst = dir.filePath(c.folder);
        ASSERT_TRUE(QDir(inst).mkpath("firebird3"));
        const LauncherFolders f = LauncherFolders::forInstallation(inst);
        // DatabasesConfProblem is empty exactly for the writable cases. For a refused case,
        // WriteDatabasesConf throws and no file is created.
        EXPECT_EQ(DatabasesConfProblem(f).isEmpty(), c.writable);
        if (!c.writable) {
            EXPECT_THROW(WriteDatabasesConf(f), std::runtime_error);
            EXPECT_FALSE(QFileInfo::exists(f.databasesConf()));
            continue;
        }
        const QStringList lines = DatabaseConfLines(f);
        const QString value = f.db + "ov.db";
        EXPECT_EQ(lines[2], c.quoted ? "ov=\"" + value + "\"" : "ov=" + value);
        EXPECT_EQ(lines[0], c.quoted ? "ov_sec=\"" + f.db + "ov_sec.db\"" : "ov_sec=" + f.db + "ov_sec.db");
        // The block line names only the alias, so it is never quoted.
        EXPECT_EQ(lines[4], "  SecurityDatabase=ov_sec");
        WriteDatabasesConf(f);
        // After a successful write, firebird3 must hold databases.conf and no other file.
        EXPECT_EQ(QDir(inst + "/firebird3").entryList(QDir::Files), QStringList{"databases.conf"})
            << "no temporary file is left behind";
    }
}
