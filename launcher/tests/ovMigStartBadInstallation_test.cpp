// ovMigStart --unattended on damaged copies of the sample installation: a bad file, wherever
// the run meets it (start-up check, structure update, either copy program), ends the run
// with exit code 1 and a German line that says so, never with a crash, a hang or a success.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "Damage.h"
#include "Installation.h"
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

}  // namespace
