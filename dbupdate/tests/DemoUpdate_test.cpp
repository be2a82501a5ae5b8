// The demo's own update data: the sample installation (SampleBuild.h) at an older
// structure version, in a folder whose path holds a blank, is brought to 294 by the real
// program with the demo's dbUpd.Ini and Scripts/.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "Installation.h"
#include "SampleBuild.h"
#include "TestDb.h"
#include "UpdateFolder.h"
#include "ovDBUpdStr.h"

using namespace updtest;

namespace {

struct Result {
    int exitCode = -1;
    QByteArray output;
};

Result runProcess(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not run to its end";
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

class DemoUpdate : public ::testing::Test {
protected:
    // The sample installation built with options, copied to "<tmp>/Orvanto Migration".
    QString build(const QStringList& options) {
        const QString root = dir.path("Orvanto Migration");
        copySampleInstallation(root, options);
        return root;
    }
    Result update(const QString& root) {
        return runProcess(root + "/ovDBUpdate", {root + "/db/ov.fdb"}, root);
    }
    testdb::Folder dir;
};

TEST_F(DemoUpdate, NewerConfigurationFrom292) {
    const QString root = build({"--version", "292"});
    const QString db = root + "/db/ov.fdb";
    ASSERT_EQ(storedVersion(db), "292");
    const Result r = update(root);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QByteArray());
    EXPECT_EQ(storedVersion(db), "294");
    EXPECT_EQ(storedOlderVersion(db), "250");  // the stale older entry stays as it was
    UpdateFolder folder(root);
    const QStringList log = unstamped(folder.logFile());
    EXPECT_EQ(log, QStringList({ovDBUpdStr::SConnect().arg(db), ovDBUpdStr::SConnected(),
                                "Aktuelle Datenbankversion : 292", "Neue Datenbankverion : 294",
                                ovDBUpdStr::SScriptStarted().arg(root + "/Scripts/ov_upd_292.sql"),
                                ovDBUpdStr::SScriptDone().arg(root + "/Scripts/ov_upd_292.sql"),
                                ovDBUpdStr::SScriptStarted().arg(root + "/Scripts/ov_upd_293.sql"),
                                ovDBUpdStr::SScriptDone().arg(root + "/Scripts/ov_upd_293.sql")}));

    // Once more: already current.
    EXPECT_EQ(update(root).exitCode, 0);
    EXPECT_EQ(unstamped(folder.logFile()).last(), ovDBUpdStr::SUpToDate());

    // Below the demo's MIN_VERSION: too old, nothing changes.
    {
        auto c = testdb::connectOld(db);
        testdb::exec(*c, "EXECUTE PROCEDURE WRITE_CONFIG(10100, '291')");
    }
    EXPECT_EQ(update(root).exitCode, 1);
    EXPECT_EQ(unstamped(folder.logFile()).last(), ovDBUpdStr::STooOld().arg(291).arg(292));
    EXPECT_EQ(storedVersion(db), "291");
}

TEST_F(DemoUpdate, OlderConfigurationFrom292) {
    const QString root = build({"--version", "292", "--old-config"});
    const QString db = root + "/db/ov.fdb";
    ASSERT_EQ(storedOlderVersion(db), "292");
    EXPECT_EQ(update(root).exitCode, 0);
    EXPECT_EQ(storedOlderVersion(db), "294");
}

}  // namespace
