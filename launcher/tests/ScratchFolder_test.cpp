// The scratch folder of a rehearsal: private, its own copies and aliases, gone afterwards,
// and what a killed rehearsal left removed at the next start without touching anything else.
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "LauncherTestSupport.h"
#include "OtherUser.h"
#include "RehearsalFolder.h"

using launchertest::readFile;
using launchertest::SmallInstallation;
using launchertest::writeFile;

namespace {

class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        inst.createOldMain(SmallInstallation::Generation::Newer, "294");
        // The same free space everywhere: the scratch folder goes into db/.
        qputenv("OV_FREE_SPACE_BYTES", "1000000000");
    }
    void TearDown() override { qunsetenv("OV_FREE_SPACE_BYTES"); }

    LauncherFolders folders() const { return LauncherFolders::forInstallation(inst.root()); }

    SmallInstallation inst;
};

}  // namespace

TEST_F(Scratch, PrivateWithItsOwnCopiesAndAliasesAndGoneAfterwards) {
    QString path;
    {
        const ScratchFolder scratch(folders());
        const ScratchFolder other(folders());
        path = QDir::cleanPath(scratch.path());
        EXPECT_NE(other.path(), path);
        EXPECT_EQ(QFileInfo(path).absolutePath() + "/", folders().db);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("ovProbelauf-"));
        // Nobody else may enter it.
        EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                     QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(readFile(scratch.folders().oldMainDatabase()), readFile(inst.path("db/ov.fdb")));
        for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(readFile(scratch.folders().db + name),
                      readFile(inst.path(QString("db/empty/") + name)));
        }
        EXPECT_EQ(scratch.folders().scripts, folders().scripts);
        // Every alias leads into the folder; those of databases it does not hold are left out.
        const QByteArray conf = readFile(scratch.folders().databasesConf());
        EXPECT_TRUE(conf.contains("ov_sec=" + QFile::encodeName(scratch.folders().db) + "ov_sec.db\r\n"));
        EXPECT_FALSE(conf.contains("ov_dat"));
        EXPECT_EQ(RehearsalFolder(path).aliasesOutside(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(inst.path("firebird3/databases.conf")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Scratch, WhatCannotBeCopiedIsNamedAndLeavesNoFolder) {
    QFile::remove(inst.path("db/empty/ov_img.db"));
    try {
        const ScratchFolder scratch(folders());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("ov_img.db")) << e.what();
    }
    EXPECT_EQ(QDir(inst.path("db")).entryList({"ovProbelauf-*"}, QDir::Dirs | QDir::Hidden), QStringList());
}

TEST_F(Scratch, LeftoversOfThisInstallationGoAndNothingElse) {
    testdb::Folder temp;
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const QString theirs = temp.path("ovProbelauf-fremd");
    const QString ours = temp.path("ovProbelauf-eigen");
    writeFile(theirs + "/Installation", "/eine/andere/Installation/");
    writeFile(ours + "/Installation", folders().inst.toUtf8());
    writeFile(ours + "/db/ov.db", "x");
    QFile::setPermissions(ours, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Naming this installation is not enough in a shared folder: it must be private and ours.
    const QString open = temp.path("ovProbelauf-offen");
    writeFile(open + "/Installation", folders().inst.toUtf8());
    writeFile(inst.path("db/ovProbelauf-unbenannt/db/ov.db"), "x");  // killed before it was named
    QFile::setPermissions(inst.path("db/ovProbelauf-unbenannt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // In db/ too, a folder open to others was not made by a rehearsal: it stays.
    writeFile(inst.path("db/ovProbelauf-offen/db/ov.db"), "x");
    // A link planted in db/ is neither followed nor removed with what it points to, and
    // neither is a subfolder of a leftover swapped for a link.
    testdb::Folder outside;
    writeFile(outside.path("wichtig.txt"), "bleibt");
    writeFile(outside.path("firebird3/intl/fbintl.conf"), "bleibt");
    QFile::link(outside.path(), inst.path("db/ovProbelauf-link"));
    writeFile(inst.path("db/ovProbelauf-getauscht/db/ov.db"), "x");
    QFile::setPermissions(inst.path("db/ovProbelauf-getauscht"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link(outside.path("firebird3"), inst.path("db/ovProbelauf-getauscht/firebird3"));

    ScratchFolder::removeLeftovers(folders());
    qunsetenv("TMPDIR");
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_TRUE(QFileInfo::exists(theirs + "/Installation"));
    EXPECT_TRUE(QFileInfo::exists(open + "/Installation"));
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ovProbelauf-unbenannt")));
    EXPECT_TRUE(QFileInfo::exists(inst.path("db/ovProbelauf-offen/db/ov.db")));
    EXPECT_FALSE(QFileInfo::exists(inst.path("db/ovProbelauf-getauscht")));
    EXPECT_EQ(readFile(outside.path("wichtig.txt")), "bleibt");
    EXPECT_EQ(readFile(outside.path("firebird3/intl/fbintl.conf")), "bleibt");
}

// A leftover in db/ that belongs to another user is not ours to remove, even at mode 0700.
TEST_F(Scratch, AnotherUsersLeftoverStays) {
    OtherUser other;
    if (!other.available()) GTEST_SKIP() << other.skipReason().toStdString();
    const QString theirs = inst.path("db/ovProbelauf-fremd");
    writeFile(theirs + "/db/ov.db", "x");
    QFile::setPermissions(theirs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    other.own(theirs);
    ScratchFolder::removeLeftovers(folders());
    EXPECT_TRUE(QFileInfo::exists(theirs + "/db/ov.db"));
}
