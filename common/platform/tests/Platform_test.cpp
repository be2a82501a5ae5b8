// The platform layer's file writing: the access a new file gets under the common umask,
// symbolic links that are replaced or refused but never written through, and the
// system's own error texts.
#include "Platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "OtherUser.h"

namespace {

// The umask of a typical login for the life of a test, then the one before.
class Umask022 {
public:
    Umask022() : m_before(::umask(022)) {}
    ~Umask022() { ::umask(m_before); }

private:
    mode_t m_before;
};

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr QFile::Permissions kEverybody = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                          QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup |
                                          QFile::ReadOther | QFile::WriteOther;

}  // namespace

TEST(ReplaceFile, AccessOfTheNewFileUnderUmask022) {
    const Umask022 umask;
    const struct {
        const char* name;
        Platform::FileAccess access;
        int want;
    } cases[] = {
        {"as the umask allows", Platform::kAsUmaskAllows, 0644},
        {"owner only", Platform::kOwnerOnly, 0600},
        {"template with group access", Platform::withoutOthers(0660), 0660},
        {"template open to everybody", Platform::withoutOthers(0666), 0660},
        {"template for the owner", Platform::withoutOthers(0600), 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Pruefbericht.txt");
        writeFile(path, "alt", kEverybody);  // an earlier file's mode does not carry over
        Platform::replaceFile(path, "neu", c.access);
        EXPECT_EQ(readFile(path), "neu");
        EXPECT_EQ(Platform::filePermissions(path), c.want);
        // Nothing is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"Pruefbericht.txt"});
    }
}

TEST(ReplaceFile, ALinkInItsPlaceIsReplacedAndItsTargetStaysAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath("fremd.txt");
    writeFile(target, "fremde Daten", QFile::ReadOwner | QFile::WriteOwner);
    const QString path = dir.filePath("Pruefbericht.txt");
    ASSERT_TRUE(QFile::link(target, path));
    Platform::replaceFile(path, "neu");
    EXPECT_EQ(readFile(target), "fremde Daten");
    EXPECT_FALSE(Platform::isSymbolicLink(path));
    EXPECT_EQ(readFile(path), "neu");
}

TEST(ReplaceFile, AFailureCarriesTheSystemsText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("fehlt/Pruefbericht.txt");
    try {
        Platform::replaceFile(path, "neu");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(path)) << e.what();
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << e.what();
    }
}

TEST(OpenForWriting, NeverThroughALink) {
    QTemporaryDir dir;
    const QString target = dir.filePath("fremd.db");
    writeFile(target, "fremde Daten", QFile::ReadOwner | QFile::WriteOwner);
    const QString path = dir.filePath("ovData.log");
    ASSERT_TRUE(QFile::link(target, path));
    for (const bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "emptied" : "kept");
        int error = 0;
        const Platform::UniqueFd fd = Platform::openForWriting(path, Platform::kOwnerOnly, truncate, &error);
        EXPECT_FALSE(fd.valid());
        EXPECT_EQ(error, ELOOP);
        EXPECT_TRUE(Platform::openErrorText(error).contains("symbolische Verknüpfung"));
        EXPECT_EQ(readFile(target), "fremde Daten");
        EXPECT_EQ(Platform::filePermissions(target), 0600);
    }
}

TEST(OpenForWriting, ExactAccessAlsoOnAFileThatWasThere) {
    const Umask022 umask;
    const struct {
        const char* name;
        Platform::FileAccess access;
        int want;
    } cases[] = {
        {"owner only", Platform::kOwnerOnly, 0600},
        {"as the umask allows keeps the old mode", Platform::kAsUmaskAllows, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("ovMigStart.lock");
        writeFile(path, "", kEverybody);
        EXPECT_TRUE(Platform::openForWriting(path, c.access, false).valid());
        EXPECT_EQ(Platform::filePermissions(path), c.want);
    }
}

TEST(RemoveOthersAccess, TakesOnlyTheOthersBitsAndNeverFollowsALink) {
    QTemporaryDir dir;
    const QString kept = dir.filePath("ov_2024-12-11_14-03-05.db");
    writeFile(kept, "Daten", kEverybody);
    Platform::removeOthersAccess(kept);
    EXPECT_EQ(Platform::filePermissions(kept), 0660);

    const QString target = dir.filePath("fremd.db");
    writeFile(target, "fremde Daten", kEverybody);
    const QString link = dir.filePath("ov_img_2024-12-11_14-03-05.db");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(Platform::removeOthersAccess(link), std::runtime_error);
    EXPECT_EQ(Platform::filePermissions(target), 0666);
}

// A file that belongs to somebody else or has a second name is not written in place: the
// bytes would reach that user's file, or the file behind the other name.
TEST(OpenForWriting, NeitherAnotherUsersFileNorOneWithASecondName) {
    OtherUser other;
    const struct {
        const char* name;
        std::function<void(const QString& path, const QString& folder)> plant;
        int error;
        bool needsOtherUser = false;
    } cases[] = {
        {"a second name elsewhere",
         [](const QString& path, const QString& folder) {
             writeFile(folder + "/kunden.txt", "fremde Daten", QFile::ReadOwner | QFile::WriteOwner);
             ASSERT_TRUE(::link(QFile::encodeName(folder + "/kunden.txt").constData(),
                                QFile::encodeName(path).constData()) == 0);
         },
         EMLINK},
        {"another user's file",
         [&](const QString& path, const QString&) {
             writeFile(path, "fremde Daten", kEverybody);
             other.own(path);
         },
         EPERM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOtherUser && other.missingFor(c.name)) continue;
        for (const bool truncate : {false, true}) {
            SCOPED_TRACE(truncate ? "emptied" : "kept");
            QTemporaryDir dir;
            const QString path = dir.filePath("ovData.log");
            c.plant(path, dir.path());
            int error = 0;
            EXPECT_FALSE(Platform::openForWriting(path, Platform::kOwnerOnly, truncate, &error).valid());
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(Platform::openErrorText(error).startsWith("Die Datei "))
                << qPrintable(Platform::openErrorText(error));
            EXPECT_EQ(readFile(path), "fremde Daten");
            // replaceFile puts a new file of ours there instead; the other name keeps its bytes.
            Platform::replaceFile(path, "neu", Platform::kOwnerOnly);
            EXPECT_EQ(readFile(path), "neu");
            EXPECT_EQ(Platform::filePermissions(path), 0600);
            if (c.error == EMLINK) {
                EXPECT_EQ(readFile(dir.filePath("kunden.txt")), "fremde Daten");
            }
        }
    }
}

// What others may change: named with what is wrong; a link is judged by its target.
TEST(OthersMayChange, OwnerModeAndLinks) {
    OtherUser other;
    const struct {
        const char* name;
        std::function<void(const QString& path, const QString& folder)> plant;
        QString problem;  // empty: nothing wrong
        bool needsOtherUser = false;
    } cases[] = {
        {"own, 0755 folder",
         [](const QString& p, const QString&) {
             QDir().mkdir(p);
             QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
         },
         QString()},
        {"own, 0644 file",
         [](const QString& p, const QString&) {
             writeFile(p, "x", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
         },
         QString()},
        {"writable by others", [](const QString& p, const QString&) { writeFile(p, "x", kEverybody); },
         "darf auch von anderen Benutzern beschrieben werden (Zugriffsrechte 0666)"},
        {"writable by the group",
         [](const QString& p, const QString&) {
             writeFile(p, "x", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
         },
         "darf auch von anderen Benutzern beschrieben werden (Zugriffsrechte 0620)"},
        {"another user's",
         [&](const QString& p, const QString&) {
             writeFile(p, "x", QFile::ReadOwner | QFile::WriteOwner);
             other.own(p);
         },
         "gehört einem anderen Benutzer", true},
        {"a link to a good file",
         [](const QString& p, const QString& folder) {
             writeFile(folder + "/ziel", "x", QFile::ReadOwner | QFile::WriteOwner);
             QFile::link(folder + "/ziel", p);
         },
         QString()},
        {"a link to a file others may write",
         [](const QString& p, const QString& folder) {
             writeFile(folder + "/ziel", "x", kEverybody);
             QFile::link(folder + "/ziel", p);
         },
         "ist eine symbolische Verknüpfung, und ihr Ziel darf auch von anderen Benutzern beschrieben werden"},
        {"a link to nothing",
         [](const QString& p, const QString& folder) { QFile::link(folder + "/fehlt", p); },
         "ist eine symbolische Verknüpfung, deren Ziel nicht erreichbar ist"},
        {"nothing there", [](const QString&, const QString&) {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOtherUser && other.missingFor(c.name)) continue;
        QTemporaryDir dir;
        const QString path = dir.filePath("pfad");
        c.plant(path, dir.path());
        const QString problem = Platform::othersMayChange(path);
        if (c.problem.isEmpty())
            EXPECT_EQ(problem, QString());
        else
            EXPECT_TRUE(problem.startsWith(c.problem)) << qPrintable(problem);
    }
}

// The walk that removes a folder enters no link: what a link leads to stays as it was,
// whether it stands for a file or for a whole subfolder.
TEST(RemoveTree, RemovesEverythingButFollowsNoLink) {
    QTemporaryDir outside;
    writeFile(outside.filePath("wichtig.txt"), "bleibt", QFile::ReadOwner | QFile::WriteOwner);
    QDir().mkpath(outside.filePath("ordner/tiefer"));
    writeFile(outside.filePath("ordner/tiefer/auch.txt"), "bleibt", QFile::ReadOwner | QFile::WriteOwner);

    QTemporaryDir dir;
    const QString tree = dir.filePath("ovProbelauf-alt");
    QDir().mkpath(tree + "/db/leer");
    QDir().mkpath(tree + "/firebird3/intl");
    writeFile(tree + "/db/ov.db", "x", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(tree + "/firebird3/intl/fbintl.conf", "x",
              QFile::ReadOwner);  // read-only: removed all the same
    // A subfolder swapped for a link to a folder of the user, and a link to a file.
    ASSERT_TRUE(QFile::link(outside.filePath("ordner"), tree + "/firebird3/ordner"));
    ASSERT_TRUE(QFile::link(outside.filePath("wichtig.txt"), tree + "/db/ov_img.db"));
    QFile::setPermissions(tree + "/db/leer", QFile::ReadOwner | QFile::ExeOwner);

    EXPECT_TRUE(Platform::removeTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(readFile(outside.filePath("wichtig.txt")), "bleibt");
    EXPECT_EQ(readFile(outside.filePath("ordner/tiefer/auch.txt")), "bleibt");

    // The folder itself given as a link: refused, the target untouched.
    const QString link = dir.filePath("ovProbelauf-link");
    ASSERT_TRUE(QFile::link(outside.path(), link));
    EXPECT_FALSE(Platform::removeTree(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(outside.filePath("wichtig.txt")), "bleibt");
    // Nothing there is nothing to remove.
    EXPECT_TRUE(Platform::removeTree(dir.filePath("fehlt")));
}

// The same while another process swaps a subfolder for a link as the walk goes on: the
// folder is renamed aside and a link to the user's files put in its place, at any moment
// of the walk. Whatever the timing, the files behind the link stay.
TEST(RemoveTree, ASubfolderSwappedForALinkDuringTheWalk) {
    QTemporaryDir outside;
    for (int i = 0; i < 20; ++i)
        writeFile(outside.filePath(QString("wichtig-%1.txt").arg(i)), "bleibt",
                  QFile::ReadOwner | QFile::WriteOwner);
    QTemporaryDir dir;
    for (int round = 0; round < 60; ++round) {
        const QString tree = dir.filePath(QString("ovProbelauf-%1").arg(round));
        for (const char* sub : {"/a", "/db", "/z"}) {
            QDir().mkpath(tree + sub);
            for (int i = 0; i < 30; ++i)
                writeFile(tree + sub + QString("/f%1").arg(i), "x", QFile::ReadOwner | QFile::WriteOwner);
        }
        std::atomic<bool> go{false};
        std::thread swapper([&] {
            while (!go) {
            }
            // A different moment of the walk in each round.
            for (volatile int spin = 0; spin < (round % 20) * 2000; spin = spin + 1) {
            }
            const QByteArray sub = QFile::encodeName(tree + "/db");
            if (::rename(sub.constData(),
                         QFile::encodeName(dir.filePath(QString("beiseite-%1").arg(round))).constData()) == 0)
                ::symlink(QFile::encodeName(outside.path()).constData(), sub.constData());
        });
        go = true;
        Platform::removeTree(tree);
        swapper.join();
        Platform::removeTree(tree);  // a link put there after the walk had passed
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files).size(), 20) << "round " << round;
        if (HasFailure()) break;
    }
}

namespace {

// A socket file at path that nobody listens on any more, as a killed launcher leaves it.
void deadSocket(const QString& path) { Platform::UniqueFd listener = Platform::listenLocalSocket(path); }

QString privateFolder(const QString& path, QFile::Permissions permissions = QFile::ReadOwner |
                                                                            QFile::WriteOwner |
                                                                            QFile::ExeOwner) {
    QDir().mkpath(path);
    QFile::setPermissions(path, permissions);
    return path;
}

}  // namespace

// What killed launchers left goes: the user's own private folders with nothing but a socket
// nobody answers on. A live launcher's folder, a folder others may enter, one with more in
// it, a link, another user's folder and other names stay as they are.
TEST(AbandonedSocketFolders, OnlyDeadPrivateOnesOfThisUserGo) {
    QTemporaryDir temp;
    const QString dead = privateFolder(temp.filePath("ovmig-dead01"));
    deadSocket(dead + "/launcher.sock");
    const QString live = privateFolder(temp.filePath("ovmig-live01"));
    const Platform::UniqueFd listening = Platform::listenLocalSocket(live + "/launcher.sock");
    const QString open =
        privateFolder(temp.filePath("ovmig-open01"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::ExeOther);
    deadSocket(open + "/launcher.sock");
    const QString more = privateFolder(temp.filePath("ovmig-more01"));
    deadSocket(more + "/launcher.sock");
    writeFile(more + "/notiz.txt", "bleibt", QFile::ReadOwner | QFile::WriteOwner);
    const QString empty = privateFolder(temp.filePath("ovmig-leer01"));
    const QString fileInstead = temp.filePath("ovmig-file01");
    writeFile(fileInstead, "bleibt", QFile::ReadOwner | QFile::WriteOwner);
    QTemporaryDir elsewhere;
    const QString target = privateFolder(elsewhere.filePath("ziel"));
    deadSocket(target + "/launcher.sock");
    const QString link = temp.filePath("ovmig-link01");
    ASSERT_TRUE(QFile::link(target, link));
    const QString otherName = privateFolder(temp.filePath("fremd-dead01"));
    deadSocket(otherName + "/launcher.sock");
    QString otherUser;
    if (::geteuid() == 0) {
        otherUser = privateFolder(temp.filePath("ovmig-user01"));
        deadSocket(otherUser + "/launcher.sock");
        ASSERT_EQ(::chown(QFile::encodeName(otherUser).constData(), 65534, 65534), 0);
    }

    EXPECT_EQ(Platform::removeAbandonedSocketFolders(temp.path(), "ovmig-", "launcher.sock"),
              QStringList{dead});

    const struct {
        const char* name;
        QString path;
        bool stays;
    } cases[] = {
        {"dead socket, private", dead, false},
        {"live socket", live, true},
        {"others may enter", open, true},
        {"more than the socket", more, true},
        {"empty", empty, true},
        {"a file of that name", fileInstead, true},
        {"a link to a dead private folder", link, true},
        {"the link's target", target + "/launcher.sock", true},
        {"another name", otherName, true},
        {"another user's", otherUser, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.isEmpty()) continue;  // needs root to hand a folder to another user
        EXPECT_EQ(QFileInfo::exists(c.path) || QFileInfo(c.path).isSymLink(), c.stays);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(more + "/notiz.txt"), "bleibt");
}

// A process that keeps its memory private dumps no core and lets no other process of the
// user look into it; until then it could. Tried in a child, which ends with its answers.
TEST(KeepMemoryPrivate, NoLongerDumpableAfterwards) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool before = Platform::memoryDumpable();
        Platform::keepMemoryPrivate();
        const bool after = Platform::memoryDumpable();
        ::_exit((before ? 1 : 0) | (after ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "bit 1: dumpable before, bit 2: still dumpable after";
}
