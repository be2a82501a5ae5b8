// ovMigStart --unattended on damaged copies of the sample installation: a bad file, wherever
// the run meets it (start-up check, structure update, either copy program), ends the run
// with exit code 1 and a German line that says so, never with a crash, a hang or a success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "Damage.h"
#include "Installation.h"
#include "OtherUser.h"
#include "Platform.h"
#include "qbLog.h"

namespace {

constexpr int kTimeoutMs = 300000;
const QString kMigrationDone = "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt";
const QString kDataFailed = "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten";
const QString kUpdateFailed = "Beim Datenbankupdate ist ein Fehler aufgetreten. Das Programm wird beendet.";
const QString kCannotStart = "Migration kann nicht gestartet werden";

class LauncherBad : public ::testing::Test {
public:
    static void SetUpTestSuite() { qputenv("OV_IMGCOPY_DELAY_MS", "0"); }

    static std::unique_ptr<Installation> installation(const QStringList& builderArgs = {}) {
        auto inst = Installation::demo(builderArgs);
        for (const char* program : {"ovMigStart", "ovDataCopy", "ovImgCopy", "ovDBUpdate"})
            inst->installProgram(program);
        return inst;
    }

    // Exit code 1, the expected German line on standard output or error, no success.
    static void expectFailure(const Installation::Run& run, const QString& line) {
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1);
        const QString output = QString::fromUtf8(run.out + run.err);
        EXPECT_TRUE(output.contains(line)) << output.toStdString();
        EXPECT_FALSE(output.contains(kMigrationDone)) << output.toStdString();
    }
};

struct FileCase {
    const char* name;
    QStringList builderArgs;
    const char* file;  // relative to the installation folder
    std::function<QByteArray(const QByteArray&)> damage;
    QString line;  // what the run says at the end
};

const FileCase kFileCases[] = {
    // the version check cannot read the old database: the run ends there, the updater never runs on it
    {"old database is text",
     {},
     "db/ov.fdb",
     [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); },
     kCannotStart},
    {"old database is empty", {}, "db/ov.fdb", [](const QByteArray&) { return QByteArray(); }, kCannotStart},
    {"old database header zeroed",
     {},
     "db/ov.fdb",
     [](const QByteArray& b) { return QByteArray(1024, '\0') + b.mid(1024); },
     kCannotStart},
    // an empty new database that is none: the launcher copies it, the data copy cannot open it
    {"empty new database is text",
     {},
     "db/empty/ov.db",
     [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); },
     kDataFailed},
    {"mapping cut in the middle",
     {},
     "mapping.dat",
     [](const QByteArray& b) { return b.left(b.size() / 2); },
     kDataFailed},
    // the structure update is due and its settings are damaged
    {"settings are garbage",
     {"--version", "292"},
     "dbUpd.Ini",
     [](const QByteArray&) { return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     kUpdateFailed},
};

TEST_F(LauncherBad, DamagedFiles) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const auto inst = installation(c.builderArgs);
        inst->writeFile(c.file, c.damage(damage::readFile(inst->path(c.file))));
        expectFailure(inst->run("ovMigStart", {"--unattended"}, false, kTimeoutMs), c.line);
    }
}

TEST_F(LauncherBad, ReadOnlyFolder) {
    const auto inst = installation();
    QTemporaryDir socketDir;
    QString why;
    const auto run = damage::runWithReadOnlyFolder(*inst, "ovMigStart", {"--unattended"}, &why,
                                                   socketDir.filePath("launcher.sock"));
    if (!run) GTEST_SKIP() << why.toStdString();
    // nothing can be created there, the launcher's lock file being the first
    expectFailure(*run, "kann nicht erzeugt werden");
    EXPECT_FALSE(QFile::exists(inst->path("ovData.log")));
}

TEST_F(LauncherBad, DataLogHeldOpenElsewhere) {
    const auto inst = installation();
    const TqbLogFile holder(inst->path("ovData.log"));  // a data copy of an earlier start still running
    const auto run = inst->run("ovMigStart", {"--unattended"}, false, kTimeoutMs);
    expectFailure(run, kDataFailed);
    EXPECT_TRUE(QString::fromUtf8(run.out).contains("anderen Prozess")) << run.out.toStdString();
}

// A link planted where the run writes: the file it points to stays as it was. The lock,
// the log and a new database refuse it with their German line; databases.conf is replaced
// by a file of its own (left standing, the link would hand the engine somebody else's
// aliases), and the run completes. (The report and its parts go before every run; their
// writer is tried in common/run/tests.)
TEST_F(LauncherBad, PlantedLinks) {
    const struct {
        const char* name;
        const char* file;  // relative to the installation folder
        QString line;      // what the refused run says; empty: the run completes
    } cases[] = {
        {"lock", "ovMigStart.lock", "symbolische Verknüpfung"},
        {"log", "ovData.log", "symbolische Verknüpfung"},
        {"new database", "db/ov_img.db", "ist eine symbolische Verknüpfung"},
        {"databases.conf", "firebird3/databases.conf", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inst = installation();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("fremd");
        const QByteArray foreign = "fremde Daten\n";
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(foreign);
        }
        QFile::remove(inst->path(c.file));
        ASSERT_TRUE(QFile::link(target, inst->path(c.file)));
        const auto run = inst->run("ovMigStart", {"--unattended"}, false, kTimeoutMs);
        if (c.line.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(QString::fromUtf8(run.out).contains(kMigrationDone));
            EXPECT_FALSE(QFileInfo(inst->path(c.file)).isSymLink());
        } else {
            expectFailure(run, c.line);
        }
        EXPECT_EQ(damage::readFile(target), foreign);
    }
}

// The other program holds the report's lock file only while it builds the report: a lock
// that never goes (here a folder in its place) ends the run with a line naming it, not a hang.
// The launcher writes a report before it starts the copies, so that every end of the run
// leaves one: when it cannot take the report's lock, it starts nothing.
TEST_F(LauncherBad, AReportLockThatCannotBeTaken) {
    const auto inst = installation();
    ASSERT_TRUE(QDir(inst->root()).mkdir("Pruefbericht.lock"));
    const auto run = inst->run("ovMigStart", {"--unattended"}, false, kTimeoutMs);
    expectFailure(run, "Sperrdatei " + inst->path("Pruefbericht.lock"));
    expectFailure(run, "Migration kann nicht gestartet werden");
    for (const char* log : {"ovData.log", "ovImage.log"}) {
        SCOPED_TRACE(log);
        EXPECT_TRUE(inst->logLines(log).isEmpty()) << "a copy program ran";
    }
}

// An installation folder that Qt cannot name (not UTF-8) or the engine cannot take (a colon,
// a backslash) is refused before any file is created or changed there, window or not.
TEST_F(LauncherBad, FolderPathsRefusedBeforeAnyFileIsTouched) {
    const struct {
        const char* name;
        QByteArray folder;
        QStringList args;
        QString line;
    } cases[] = {
        {"colon", "Kunde:12", {"--unattended"}, "das Zeichen \":\""},
        {"backslash", "Kunde\\12", {"--unattended"}, "das Zeichen \"\\\""},
        {"not UTF-8", "Datenb\xe4nke", {"--unattended"}, "kein gültiger UTF-8-Text"},
        {"colon, window", "Kunde:13", {}, "das Zeichen \":\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Built under a plain name, then renamed: Qt has no name for the bytes of the last case.
        const QString plain = dir.filePath("inst");
        ASSERT_TRUE(QDir().mkpath(plain));
        ASSERT_TRUE(QFile::copy(QDir(binDir()).filePath("ovMigStart"), plain + "/ovMigStart"));
        const QByteArray odd = QFile::encodeName(dir.path()) + '/' + c.folder;
        ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), odd.constData()), 0);
        // The program is started through a link to the folder; it finds its real path itself.
        const QString link = dir.filePath("start");
        ASSERT_EQ(::symlink(odd.constData(), QFile::encodeName(link).constData()), 0);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(link + "/ovMigStart", c.args);
        ASSERT_TRUE(process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString output =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        EXPECT_TRUE(output.contains(c.line)) << output.toStdString();
        EXPECT_EQ(QDir(link).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"ovMigStart"});
        // Nor where the program was started (a folder with no name in Qt would have been "").
        for (const char* file : {"ovMigStart.lock", "ovData.log", "firebird3"})
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(file))) << file;
        // Back to a name Qt can remove.
        ::rename(odd.constData(), QFile::encodeName(plain).constData());
    }
}

}  // namespace

// Folders and files of the installation that another user could change (write to it, own
// it, or a link to such a one in its place) are refused with a line naming the path, before
// the run writes anything: no lock file, no log, databases.conf as it was.
TEST_F(LauncherBad, WhatOthersMayChangeIsRefusedBeforeAnythingIsWritten) {
    const auto inst = installation();
    inst->writeFile("ovmig.ini", "");
    QDir().mkpath(inst->path("Scripts"));
    OtherUser other;
    const QByteArray conf = damage::readFile(inst->path("firebird3/databases.conf"));
    const auto othersMayWrite = [](const QString& path) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOther);
    };
    const auto restore = [](const QString& path, QFile::Permissions permissions) {
        QFile::setPermissions(path, permissions);
    };
    enum class Kind { OthersMayWrite, AnotherUsers, ALink };
    const char* const paths[] = {"",        "db",      "db/empty",   "firebird3",   "firebird3/intl",
                                 "scripts", "Scripts", "ovDataCopy", "mapping.dat", "ovmig.ini"};
    for (const char* relative : paths) {
        for (const Kind kind : {Kind::OthersMayWrite, Kind::AnotherUsers, Kind::ALink}) {
            const QString path = *relative ? inst->path(relative) : inst->root();
            SCOPED_TRACE(path.toStdString() + (kind == Kind::OthersMayWrite ? " writable by others"
                                               : kind == Kind::AnotherUsers ? " another user's"
                                                                            : " a link"));
            if (kind == Kind::AnotherUsers && other.missingFor("another user's")) continue;
            // The program finds its own folder by its real path: a link to it is never seen.
            if (kind == Kind::ALink && !*relative) continue;
            const QFile::Permissions before = QFile::permissions(path);
            const QString real = path + ".echt";
            QString line;
            switch (kind) {
                case Kind::OthersMayWrite:
                    othersMayWrite(path);
                    line = "darf auch von anderen Benutzern beschrieben werden";
                    break;
                case Kind::AnotherUsers:
                    other.own(path);
                    line = "gehört einem anderen Benutzer";
                    break;
                case Kind::ALink:
                    ASSERT_TRUE(QFile::rename(path, real));
                    othersMayWrite(real);
                    ASSERT_TRUE(QFile::link(real, path));
                    line = "ist eine symbolische Verknüpfung, und ihr Ziel darf auch von anderen Benutzern";
                    break;
            }
            const auto run = inst->run("ovMigStart", {"--unattended"}, false, kTimeoutMs);
            switch (kind) {
                case Kind::OthersMayWrite:
                    restore(path, before);
                    break;
                case Kind::AnotherUsers:
                    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), ::getuid(), ::getgid()), 0);
                    break;
                case Kind::ALink:
                    ASSERT_TRUE(QFile::remove(path));
                    restore(real, before);
                    ASSERT_TRUE(QFile::rename(real, path));
                    break;
            }
            expectFailure(run, QDir::toNativeSeparators(path) + " " + line);
            EXPECT_FALSE(QFileInfo::exists(inst->path("ovMigStart.lock")));
            EXPECT_FALSE(QFileInfo::exists(inst->path("ovData.log")));
            EXPECT_EQ(damage::readFile(inst->path("firebird3/databases.conf")), conf);
        }
    }
    // Put right again, the installation migrates.
    const auto run = inst->run("ovMigStart", {"--unattended"}, false, kTimeoutMs);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
}
