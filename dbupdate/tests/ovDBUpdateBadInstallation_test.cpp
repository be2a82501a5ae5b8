// ovDBUpdate on damaged copies of the sample installation (structure version 292, so an
// update is due): every bad file ends with exit code 1 and a German line that says why,
// never with a crash, a hang, or exit code 0 on a database that was not brought up to date.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "Damage.h"
#include "Installation.h"
#include "UpdateFolder.h"
#include "ovDBUpdStr.h"

using namespace updtest;

namespace {

constexpr int kTimeoutMs = 120000;
const QStringList kOldSample = {"--version", "292"};

using damage::encoded;

// cause: a text of the log or the error output.
struct FileCase : damage::FileCase {
    const char* version;  // structure version afterwards; "" when the database is no database
};

QByteArray garbage(int size) {
    QByteArray bytes(size, '\0');
    quint32 state = 2463534242u;  // the same bytes on every run
    for (char& b : bytes) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = char(state);
    }
    return bytes;
}

const FileCase kFileCases[] = {
    // settings: without a target version nothing tells whether the database is current
    {"settings are random bytes", "dbUpd.Ini", [](const QByteArray&) { return garbage(4096); }, "dbUpd.Ini",
     "292"},
    {"settings are random bytes in lines", "dbUpd.Ini",
     [](const QByteArray&) { return "[COMMON]\r\n" + garbage(2000).replace('\n', ' ') + "\r\n"; },
     "dbUpd.Ini", "292"},
    {"settings with versions that are no numbers", "dbUpd.Ini",
     [](const QByteArray&) { return QByteArray("[COMMON]\r\nVERSION=zwei9vier\r\nMIN_VERSION=?\r\n"); },
     "dbUpd.Ini", "292"},
    {"settings in UTF-16 LE without mark", "dbUpd.Ini",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16LE, false); }, "dbUpd.Ini", "292"},
    // update scripts in an encoding the reader does not expect
    {"first script in UTF-16 LE without mark", "Scripts/ov_upd_292.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16LE, false); }, "ov_upd_292.sql",
     "292"},
    {"second script in UTF-16 BE without mark", "Scripts/ov_upd_293.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf16BE, false); }, "ov_upd_293.sql",
     "293"},
    {"second script in UTF-32 LE with mark", "Scripts/ov_upd_293.sql",
     [](const QByteArray& b) { return encoded(b, QStringConverter::Utf32LE, true); }, "ov_upd_293.sql",
     "293"},
    // the database is none
    {"database is text", "db/ov.fdb", [](const QByteArray&) { return QByteArray("Keine Datenbank\r\n"); }, "",
     ""},
    {"database is empty", "db/ov.fdb", [](const QByteArray&) { return QByteArray(); }, "", ""},
    {"database cut after its first pages", "db/ov.fdb", [](const QByteArray& b) { return b.left(3 * 4096); },
     "", ""},
    {"database header zeroed", "db/ov.fdb",
     [](const QByteArray& b) { return QByteArray(1024, '\0') + b.mid(1024); }, "", ""},
};

Installation::Run runUpdater(const Installation& inst) {
    const auto run = inst.run("ovDBUpdate", {inst.oldMain()}, false, kTimeoutMs);
    EXPECT_FALSE(run.crashed);
    return run;
}

TEST(UpdaterBadInstallation, DamagedFiles) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const auto inst = Installation::demo(kOldSample);
        inst->writeFile(c.file, c.damage(damage::readFile(inst->path(c.file))));
        const auto run = runUpdater(*inst);
        EXPECT_EQ(run.exitCode, 1);
        const QStringList log = unstamped(inst->logLines("dbupd.log"));
        EXPECT_FALSE(log.contains(ovDBUpdStr::SUpToDate())) << log.join('\n').toStdString();
        // a line of its own says what went wrong: after the connect line, or in its place
        const qsizetype connect = log.indexOf(ovDBUpdStr::SConnect().arg(inst->oldMain()));
        EXPECT_GT(log.size(), connect + 1) << log.join('\n').toStdString();
        if (*c.cause)
            EXPECT_FALSE(log.filter(QString::fromUtf8(c.cause)).isEmpty()) << log.join('\n').toStdString();
        if (*c.version) EXPECT_EQ(storedVersion(inst->oldMain()), c.version);
    }
}

TEST(UpdaterBadInstallation, ReadOnlyFolder) {
    const auto inst = Installation::demo(kOldSample);
    QFile::remove(inst->path("dbupd.log"));
    QString why;
    const auto run = damage::runWithReadOnlyFolder(*inst, "ovDBUpdate", {inst->oldMain()}, &why);
    if (!run) GTEST_SKIP() << why.toStdString();
    EXPECT_FALSE(run->crashed);
    EXPECT_EQ(run->exitCode, 1);
    // the log cannot be written: the error output says so
    EXPECT_TRUE(
        QString::fromUtf8(run->err).contains(ovDBUpdStr::SLogNotWritten().arg(inst->path("dbupd.log"))))
        << run->err.toStdString();
    EXPECT_EQ(storedVersion(inst->oldMain()), "292");
}

}  // namespace
